// Alert mails of the customer lifecycle tasks: sent to the operator on a background thread; the
// sending's own outcome is not looked at.
#pragma once

#include <string>

namespace services {

// Title of the nightly transitions' alerts: "Orvane-task【<run mode>】失败提醒".
std::string TransitionAlertTitle();
// Title of the other lifecycle alerts: "Orvane-task失败提醒<run mode><suffix>".
std::string LifecycleAlertTitle(const std::string& suffix = "");

// Starts SendEmail(title, body, alert_mail_to) on a background thread and returns at once.
void StartAlertMail(std::string title, std::string body);

}  // namespace services
