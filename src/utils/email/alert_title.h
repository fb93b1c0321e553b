// The titles of the failure alerts (SendAlertInBackground): every alert of the service is titled here,
// in one of three forms; the fixed words of a title stay with the task that mails it.
#pragma once

#include <string>
#include <string_view>

namespace utils::email {

// "Orvane-task【<run mode>】失败提醒": the nightly contract status transitions.
std::string TransitionAlertTitle();

// "Orvane-task失败提醒<run mode><suffix>": the other customer lifecycle alerts and the run claim's.
std::string RunModeAlertTitle(std::string_view suffix = {});

// `words` followed directly by the current local time, 2021-03-09 11:00:03: the provider sync's and
// the template message's alerts.
std::string TimedAlertTitle(std::string_view words);

}  // namespace utils::email
