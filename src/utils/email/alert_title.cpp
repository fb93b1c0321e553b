/*
 * Builds each title afresh at the call from the run mode or the clock, so config::Init must run
 * before a title names the mode.
 */
#include "utils/email/alert_title.h"

#include "platform/time/clock.h"
#include "utils/config/config.h"

namespace utils::email {

std::string TransitionAlertTitle() { return "Orvane-task【" + config::RunMode + "】失败提醒"; }

std::string RunModeAlertTitle(std::string_view suffix) {
  return "Orvane-task失败提醒" + config::RunMode + std::string(suffix);
}

std::string TimedAlertTitle(std::string_view words) {
  return std::string(words) + platform::FormatDateTime(platform::Now());
}

}  // namespace utils::email
