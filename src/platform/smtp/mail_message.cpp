#include "platform/smtp/mail_message.h"

#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "platform/secrets/secrets.h"
#include "platform/smtp/address.h"
#include "platform/smtp/encoded_words.h"
#include "platform/smtp/header_folding.h"
#include "platform/smtp/mail_date.h"
#include "platform/smtp/transfer_encoding.h"
#include "platform/text/media_types.h"
#include "platform/text/text.h"

namespace platform::smtp {
namespace {

constexpr std::string_view kCrlf = "\r\n";
constexpr std::string_view kHtmlType = "text/html; charset=UTF-8";
constexpr std::size_t kReadBlock = kBase64LineBytes * 64;

// A header whose value is written as it is, or as encoded words when it is not printable ASCII.
// `lead` is what precedes the value on the first line; `trail` what follows the last word.
std::string textHeader(std::string_view name, std::string_view value, std::string_view lead = {},
                       std::string_view trail = {}) {
  // Plain text that holds "=?" could read as an encoded word and be shown as something else.
  const bool looks_encoded = value.find("=?") != std::string_view::npos;
  if (!NeedsEncoding(value) && !looks_encoded)
    return FoldHeader(name, std::string(lead) + std::string(value) + std::string(trail));
  const std::size_t used = name.size() + 2 + lead.size();
  const std::size_t first = used < kMaxHeaderLine ? kMaxHeaderLine - used : 0;
  const std::size_t later = kMaxHeaderLine - 1 - trail.size();
  return FoldHeader(name, std::string(lead) + JoinWords(QEncodeWords(value, first, later)) + std::string(trail));
}

std::string errnoText() { return std::error_code(errno, std::generic_category()).message(); }

std::string quotedString(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string topHeaders(const MailMessage& m, TimePoint date) {
  std::string to;
  for (const auto& piece : m.to) {
    if (!to.empty()) to += ", ";
    to += HeaderRecipient(piece);
  }
  std::string h = "Mime-Version: 1.0\r\n";
  h += FoldHeader("Date", FormatMailDate(date));
  // A display name outside ASCII is encoded, never the address after it.
  h += NeedsEncoding(m.from) ? FoldHeader("From", HeaderRecipient(m.from)) : textHeader("From", m.from);
  h += FoldHeader("To", to);
  h += textHeader("Subject", m.subject);
  return h;
}

// Folded like the top-level headers; both quoted names escape the quotation mark and the backslash.
// Encoded words of the file name are sized for the lines the folding gives them: the first after
// " filename=\"" (with room for the closing quotation mark, should it be the only word), each later
// one after the fold's blank and before that mark; both within the 75 RFC 2047 allows.
std::string attachmentHeaders(const Attachment& a) {
  constexpr std::size_t kFirstWord = kMaxHeaderLine - std::string_view(" filename=\"").size() - 1;
  constexpr std::size_t kLaterWord = kMaxHeaderLine - 2;
  const std::string shown = NeedsEncoding(a.name) ? JoinWords(QEncodeWords(a.name, kFirstWord, kLaterWord)) : a.name;
  std::string h = FoldHeader("Content-Disposition", "attachment; filename=" + quotedString(shown));
  h += "Content-Transfer-Encoding: base64\r\n";
  h += FoldHeader("Content-Type", std::string(platform::MediaTypeOf(a.name)) + "; name=" + quotedString(a.name));
  return h;
}

// Mails leave the house: the subject, the body, the addresses and the attachment's name pass the scrub
// (the attachment's bytes are a file's, sent as they are).
MailMessage withoutSecrets(const MailMessage& m) {
  MailMessage out = m;
  out.from = secrets::Scrub(m.from);
  for (auto& to : out.to) to = secrets::Scrub(to);
  out.subject = secrets::Scrub(m.subject);
  out.html = secrets::Scrub(m.html);
  if (out.attachment) out.attachment->name = secrets::Scrub(m.attachment->name);
  return out;
}

}  // namespace

Result<std::unique_ptr<MessageStream>> ComposeMessage(const MailMessage& given, TimePoint date,
                                                      const std::string& boundary) {
  const MailMessage m = withoutSecrets(given);
  auto s = std::make_unique<MessageStream>();
  std::string& out = s->buffer_;
  out = topHeaders(m, date);
  const std::string body = QuotedPrintable(m.html);
  if (!m.attachment) {
    out += "Content-Type: " + std::string(kHtmlType) + "\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
    out += body;
    out += kCrlf;
    return {std::move(s), {}};
  }
  const Attachment& a = *m.attachment;
  if (a.name.find_first_of("\r\n") != std::string::npos) {
    return {nullptr, Error("mail: attachment name holds a line break")};
  }
  s->file_.reset(std::fopen(a.path.c_str(), "rb"));
  if (!s->file_) return {nullptr, Error("open " + a.path.string() + ": " + errnoText())};
  out += FoldHeader("Content-Type", "multipart/mixed; boundary=" + boundary);
  out += kCrlf;
  out += "--" + boundary + "\r\n";
  out += "Content-Transfer-Encoding: quoted-printable\r\nContent-Type: " + std::string(kHtmlType) + "\r\n\r\n";
  out += body;
  out += "\r\n--" + boundary + "\r\n";
  out += attachmentHeaders(a);
  out += kCrlf;
  s->tail_ = "\r\n--" + boundary + "--\r\n";
  s->tail_sent_ = false;
  return {std::move(s), {}};
}

std::size_t MessageStream::Read(char* dst, std::size_t n) {
  if (pos_ == buffer_.size() && !refill()) return 0;
  const std::size_t k = std::min(n, buffer_.size() - pos_);
  std::memcpy(dst, buffer_.data() + pos_, k);
  pos_ += k;
  return k;
}

bool MessageStream::refill() {
  buffer_.clear();
  pos_ = 0;
  if (err_) return false;
  if (file_) {
    std::string block(kReadBlock, '\0');
    const std::size_t got = std::fread(block.data(), 1, block.size(), file_.get());
    if (std::ferror(file_.get())) {
      err_ = Error("read attachment: " + errnoText());
      return false;
    }
    // The line break before the closing boundary belongs to the boundary, so each line break
    // goes before the next line rather than after the last.
    for (std::size_t i = 0; i < got; i += kBase64LineBytes) {
      if (lines_sent_) buffer_ += kCrlf;
      buffer_ += Base64(std::string_view(block).substr(i, std::min(kBase64LineBytes, got - i)));
      lines_sent_ = true;
    }
    if (got < block.size()) file_.reset();
    if (!buffer_.empty()) return true;
  }
  if (tail_sent_) return false;
  buffer_ = std::move(tail_);
  tail_sent_ = true;
  return !buffer_.empty();
}

std::string NewBoundary() {
  unsigned char raw[30];
  if (RAND_bytes(raw, sizeof raw) != 1) {
    std::random_device rd;
    for (auto& b : raw) b = static_cast<unsigned char>(rd());
  }
  return HexEncode(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
}

Result<std::string> ReadAll(MessageStream& stream) {
  std::string out;
  char buf[4096];
  while (const std::size_t n = stream.Read(buf, sizeof buf)) out.append(buf, n);
  if (stream.err()) return {{}, stream.err()};
  return {std::move(out), {}};
}

}  // namespace platform::smtp
