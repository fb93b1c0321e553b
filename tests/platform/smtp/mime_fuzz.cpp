// libFuzzer target for the composition of mails: addresses, encoded words, folding.
// The input is split at NUL bytes into a From value, a recipient list (";"-separated), a subject, an
// HTML body and an attachment name. What must hold for any of them:
//   - pieces the address checks refuse are never composed; those they accept, and any subject, body
//     or attachment name, give a message whose header block is only known headers and their folded
//     continuations, every line ending in CRLF: no input adds a header of its own;
//   - a subject read back (unfolded, encoded words decoded) is the subject given;
//   - a folded header unfolds to the line it came from.
// Built through CMake with clang (-fsanitize=fuzzer) against the core library; seeds in mime_fuzz_seeds/.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/smtp/address.h"
#include "platform/smtp/header_folding.h"
#include "platform/smtp/mail_message.h"
#include "platform/text/text.h"

namespace {

using namespace platform::smtp;

std::vector<std::string> fields(std::string_view in, std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) {
    const auto nul = in.find('\0');
    out.emplace_back(in.substr(0, nul));
    in = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);
  }
  return out;
}

std::string unfold(std::string s) {
  for (std::size_t p; (p = s.find("\r\n ")) != std::string::npos;) s.erase(p, 2);
  return s;
}

// The text of "=?UTF-8?q?...?=" words separated by single blanks; the input unchanged when it is not
// made of such words.
std::string decodeWords(const std::string& value) {
  constexpr std::string_view kPrefix = "=?UTF-8?q?", kSuffix = "?=";
  if (!value.starts_with(kPrefix)) return value;
  std::string out;
  std::size_t at = 0;
  while (at < value.size()) {
    if (value.compare(at, kPrefix.size(), kPrefix) != 0) __builtin_trap();
    const auto end = value.find(kSuffix, at + kPrefix.size());
    if (end == std::string::npos) __builtin_trap();
    const std::string_view word(value.data() + at + kPrefix.size(), end - at - kPrefix.size());
    if (word.size() + kPrefix.size() + kSuffix.size() > 75) __builtin_trap();  // RFC 2047's longest word
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (word[i] == '_') {
        out += ' ';
      } else if (word[i] == '=') {
        if (i + 2 >= word.size()) __builtin_trap();
        const int hi = platform::HexValue(word[i + 1]), lo = platform::HexValue(word[i + 2]);
        if (hi < 0 || lo < 0) __builtin_trap();
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
      } else {
        out += word[i];
      }
    }
    at = end + kSuffix.size();
    if (at < value.size() && value[at++] != ' ') __builtin_trap();
  }
  return out;
}

const std::filesystem::path& attachmentFile() {
  static const std::filesystem::path p = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-mime-fuzz-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) std::abort();
    (void)!::write(fd, "PK\x03\x04", 4);
    ::close(fd);
    return std::filesystem::path(pattern);
  }();
  return p;
}

void checkHeaderBlock(const std::string& text, const std::string& subject) {
  const auto end = text.find("\r\n\r\n");
  if (end == std::string::npos) __builtin_trap();
  const std::string block = text.substr(0, end + 2);
  // A header line is a known name and its colon, then a blank and the value, or nothing when the
  // value was folded onto the next line at the colon's blank.
  static const std::string_view kKnown[] = {
      "Mime-Version:", "Date:", "From:", "To:", "Subject:", "Content-Type:", "Content-Transfer-Encoding:"};
  for (std::size_t start = 0; start < block.size();) {
    const auto crlf = block.find("\r\n", start);
    if (crlf == std::string::npos) __builtin_trap();
    const std::string_view line(block.data() + start, crlf - start);
    if (line.find_first_of("\r\n") != std::string_view::npos) __builtin_trap();  // a bare CR or LF
    bool known = line.starts_with(' ');
    for (const auto k : kKnown) {
      known = known || (line.starts_with(k) && (line.size() == k.size() || line[k.size()] == ' '));
    }
    if (!known) __builtin_trap();
    start = crlf + 2;
  }
  const std::string unfolded = unfold(block);
  const auto s = unfolded.find("\r\nSubject: ");
  if (s == std::string::npos) __builtin_trap();
  const auto value_at = s + 11;
  const std::string value = unfolded.substr(value_at, unfolded.find("\r\n", value_at) - value_at);
  if (decodeWords(value) != subject) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto f = fields(std::string_view(reinterpret_cast<const char*>(data), size), 5);
  const std::string& from = f[0];
  const std::string& subject = f[2];

  // Folding alone: unfolding gives the line back.
  if (unfold(FoldHeader("Subject", subject)) != "Subject: " + subject + "\r\n" &&
      subject.find("\r\n ") == std::string::npos) {
    __builtin_trap();
  }

  const auto pieces = SplitRecipients(f[1]);
  if (EnvelopeAddress(from).err || EnvelopeRecipients(pieces).err) return 0;
  MailMessage m{.from = from, .to = pieces, .subject = subject, .html = f[3], .attachment = {}};
  if (!f[4].empty()) m.attachment = Attachment{attachmentFile(), f[4]};
  auto stream = ComposeMessage(m, platform::TimePoint(), std::string(60, 'a'));
  if (stream.err) {
    if (!m.attachment || m.attachment->name.find_first_of("\r\n") == std::string::npos) __builtin_trap();
    return 0;
  }
  auto text = ReadAll(*stream.value);
  if (text.err) __builtin_trap();
  checkHeaderBlock(text.value, subject);
  return 0;
}
