#include "utils/email/email.h"

#include "platform/clock.h"
#include "platform/background.h"
#include "platform/smtp/address.h"
#include "platform/smtp/mail_message.h"
#include "platform/smtp/smtp_client.h"
#include "platform/text.h"
#include "utils/config/config.h"
#include "utils/random.h"

namespace utils::email {
namespace {

using platform::Error;
namespace smtp = platform::smtp;

struct Mailbox {
  std::string_view host_key, user_key, password_key;
  int port;
  smtp::Transport transport;
};

constexpr Mailbox kAlert{"alert_smtp_host", "alert_mail_user", "alert_mail_password", 587,
                         smtp::Transport::kStartTlsWhenOffered};
constexpr Mailbox kReport{"report_smtp_host", "report_mail_user", "report_mail_password", 465,
                          smtp::Transport::kImplicitTls};

Error send(const Mailbox& box, smtp::MailMessage message) {
  const auto sender = smtp::EnvelopeAddress(platform::TrimBlanks(message.from));
  if (sender.err) return sender.err;
  const auto recipients = smtp::EnvelopeRecipients(message.to);
  if (recipients.err) return recipients.err;
  auto stream = smtp::ComposeMessage(message, platform::Now(), smtp::NewBoundary());
  if (stream.err) return stream.err;
  smtp::Server server{config::Setting(box.host_key), box.port, box.transport, config::Setting(box.user_key),
                      config::Setting(box.password_key)};
  return smtp::Send(server, {sender.value, recipients.value}, *stream.value);
}

}  // namespace

bool SendEmail(std::string_view title, std::string_view content, std::string_view touser) {
  smtp::MailMessage m;
  m.from = config::Setting(kAlert.user_key) + " ";
  m.to = smtp::SplitRecipients(touser);
  m.subject = std::string(title) + " " + GetRandString(16);
  m.html = std::string(content);
  return !send(kAlert, std::move(m));
}

bool SendEmailByOrvane(std::string_view title, std::string_view content, std::string_view touser,
                       std::string_view attachPath, std::string_view attachName) {
  smtp::MailMessage m;
  m.from = config::Setting(kReport.user_key);
  m.to = smtp::SplitRecipients(touser);
  m.subject = std::string(title) + " " + GetRandStringNoSpecialChar(8);
  m.html = std::string(content);
  if (!attachPath.empty()) m.attachment = smtp::Attachment{std::string(attachPath), std::string(attachName)};
  const Error err = send(kReport, std::move(m));
  if (err) platform::ConsoleLine("send err:", err.text());
  return !err;
}

void SendAlertInBackground(std::string title, std::string content) {
  platform::background::Start([title = std::move(title), content = std::move(content)] {
    SendEmail(title, content, config::Setting("alert_mail_to"));
  });
}

}  // namespace utils::email
