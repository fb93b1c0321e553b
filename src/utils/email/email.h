// The system's two mailboxes: the alert mailbox (port 587, STARTTLS when offered) for failure alerts
// and the report mailbox (port 465, TLS) for workbooks and reminders. Each call composes one HTML mail
// and sends it over a fresh connection; safe to call from any number of threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace utils::email {

// Alert mailbox. `touser` is one address or several separated by ";". True when the server took it.
// Title and body go out as valid UTF-8 (U+FFFD for a stray byte), cut at kPeerTextLimit and
// a little over kBodyLogLimit bytes (room for one body and the texts around it) with "… (N bytes)"
// after the cut.
bool SendEmail(std::string_view title, std::string_view content, std::string_view touser);

// Alert mails (SendEmail, SendAlertInBackground) the server did not take since the process started:
// a failure alert that never arrived is only seen here.
uint64_t AlertMailsFailed();

// Report mailbox; `attachPath` empty for no attachment, `attachName` the name the recipients see.
// On failure also writes the console line "send err: <error text>".
bool SendEmailByOrvane(std::string_view title, std::string_view content, std::string_view touser,
                       std::string_view attachPath, std::string_view attachName);

// The failure handlers' alert: SendEmail to the setting alert_mail_to on a background thread; the
// result is not looked at.
void SendAlertInBackground(std::string title, std::string content);

}  // namespace utils::email
