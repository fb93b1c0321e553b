#include "services/lifecycle_alert.h"

#include <utility>

#include "platform/background.h"
#include "utils/config/config.h"
#include "utils/email/email.h"

namespace services {

std::string TransitionAlertTitle() { return "Orvane-task【" + utils::config::RunMode + "】失败提醒"; }

std::string LifecycleAlertTitle(const std::string& suffix) {
  return "Orvane-task失败提醒" + utils::config::RunMode + suffix;
}

void StartAlertMail(std::string title, std::string body) {
  std::string to = utils::config::Setting("alert_mail_to");
  platform::background::Start([title = std::move(title), body = std::move(body), to = std::move(to)] {
    utils::email::SendEmail(title, body, to);
  });
}

}  // namespace services
