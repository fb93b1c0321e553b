/*
 * Builds the alert titles from the run mode, read at each call, and hands title and body over to
 * the mail helper's background sending.
 */
#include "services/lifecycle_alert.h"

#include <utility>

#include "utils/config/config.h"
#include "utils/email/email.h"

namespace services {

std::string TransitionAlertTitle() { return "Orvane-task【" + utils::config::RunMode + "】失败提醒"; }

std::string LifecycleAlertTitle(const std::string& suffix) {
  return "Orvane-task失败提醒" + utils::config::RunMode + suffix;
}

void StartAlertMail(std::string title, std::string body) {
  utils::email::SendAlertInBackground(std::move(title), std::move(body));
}

}  // namespace services
