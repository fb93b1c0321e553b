// One HTML mail, optionally with a file attached, composed for transmission. The attachment's bytes
// are read from its file while the message goes out, in base64 lines of 76 characters.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/time/clock.h"

namespace platform::smtp {

struct Attachment {
  std::filesystem::path path;  // read when the message is transmitted
  std::string name;            // the file name the recipients see
};

struct MailMessage {
  std::string from;             // From header value, as given
  std::vector<std::string> to;  // recipient pieces in order, already checked
  std::string subject;
  std::string html;
  std::optional<Attachment> attachment;  // makes the message multipart/mixed
};

// The composed message as a byte stream. Not thread-safe; one per transmission.
class MessageStream {
 public:
  MessageStream() = default;
  // Copies up to `n` bytes into `dst`; 0 at the end or on a read error of the attachment (see err()).
  std::size_t Read(char* dst, std::size_t n);
  const Error& err() const { return err_; }

 private:
  friend Result<std::unique_ptr<MessageStream>> ComposeMessage(const MailMessage&, TimePoint, const std::string&);
  bool refill();

  std::string buffer_;
  std::size_t pos_ = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
  std::string tail_;  // what follows the attachment's lines
  bool tail_sent_ = true;
  bool lines_sent_ = false;  // a base64 line of the attachment went out
  Error err_;
};

// Composes `m` with the Date of `date` and, when there is an attachment, the multipart `boundary`.
// Fails when the attachment cannot be opened or its name would break the header.
Result<std::unique_ptr<MessageStream>> ComposeMessage(const MailMessage& m, TimePoint date,
                                                      const std::string& boundary);

// A fresh multipart boundary: 60 random hexadecimal digits.
std::string NewBoundary();

// The whole stream as one text (tests and small messages).
Result<std::string> ReadAll(MessageStream& stream);

}  // namespace platform::smtp
