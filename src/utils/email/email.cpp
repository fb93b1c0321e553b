#include "utils/email/email.h"

#include <atomic>

#include "platform/background/background.h"
#include "platform/smtp/address.h"
#include "platform/smtp/mail_message.h"
#include "platform/smtp/smtp_client.h"
#include "platform/text/console.h"
#include "platform/text/peer_text.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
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

// An alert body holds at most one peer's body (cut to kBodyLogLimit where it is quoted) and the texts
// around it; this bound is the last guard for an error text that quoted a peer whole.
constexpr std::size_t kAlertBodyLimit = platform::kBodyLogLimit + 64 * 1024;

// An alert quotes error texts, and an error text may quote a peer whole: what is mailed is valid
// UTF-8, the title within kPeerTextLimit and the body within kAlertBodyLimit.
std::string alertTitle(std::string_view title) {
  return platform::Bounded(platform::ValidUtf8(title), platform::kPeerTextLimit);
}
std::string alertBody(std::string_view content) {
  return platform::Bounded(platform::ValidUtf8(content), kAlertBodyLimit);
}

std::atomic<uint64_t> alert_mails_failed{0};

// SendEmail of a title and a body already made fit by the two above.
bool sendAlert(std::string title, std::string body, std::string_view touser) {
  smtp::MailMessage m;
  m.from = config::Setting(kAlert.user_key) + " ";
  m.to = smtp::SplitRecipients(touser);
  m.subject = std::move(title) + " " + GetRandString(16);
  m.html = std::move(body);
  if (!send(kAlert, std::move(m))) return true;
  alert_mails_failed.fetch_add(1, std::memory_order_relaxed);
  return false;
}

}  // namespace

bool SendEmail(std::string_view title, std::string_view content, std::string_view touser) {
  return sendAlert(alertTitle(title), alertBody(content), touser);
}

bool SendEmailByOrvane(std::string_view title, std::string_view content, std::string_view touser,
                       std::string_view attachPath, std::string_view attachName) {
  smtp::MailMessage m;
  m.from = config::Setting(kReport.user_key);
  m.to = smtp::SplitRecipients(touser);
  // Workbook and reminder mails are built from our own rows; any stray byte still goes out as U+FFFD.
  m.subject = platform::ValidUtf8(title) + " " + GetRandStringNoSpecialChar(8);
  m.html = platform::ValidUtf8(content);
  if (!attachPath.empty()) m.attachment = smtp::Attachment{std::string(attachPath), std::string(attachName)};
  const Error err = send(kReport, std::move(m));
  if (err) platform::ConsoleLine("send err:", err.text());
  return !err;
}

uint64_t AlertMailsFailed() { return alert_mails_failed.load(std::memory_order_relaxed); }

void SendAlertInBackground(std::string title, std::string content) {
  // Cut before the wait for the server: a megabyte text is not held while the mail goes out.
  platform::background::Start([title = alertTitle(title), content = alertBody(content)] {
    sendAlert(title, content, config::Setting("alert_mail_to"));
  });
}

}  // namespace utils::email
