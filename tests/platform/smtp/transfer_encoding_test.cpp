/*
 * Checks the two mail body encoders by their output alone. Quoted-printable output is decoded
 * again with the small decoder here and compared with the text, line breaks having become CRLF. It
 * is then split at CRLF to check the length, the last character and the allowed characters of each
 * line. Base64 output is compared with fixed strings.
 */
#include "platform/smtp/transfer_encoding.h"

#include <gtest/gtest.h>

namespace platform::smtp {
namespace {

// A test's own quoted-printable decoder (RFC 2045 section 6.7).
std::string decodeQp(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A soft line break adds nothing to the text; i += 2 here and ++i in the loop step over its
    // three characters. This case must come before the hex one, where std::stoi would throw on
    // "\r\n".
    if (s[i] == '=' && s.compare(i + 1, 2, "\r\n") == 0) {
      i += 2;
    } else if (s[i] == '=') {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

TEST(TransferEncodingTest, QuotedPrintableKeepsContentAndLineLimits) {
  struct Case {
    const char* name;
    std::string text, expected;  // expected: the decoded form (line breaks as CRLF)
  } cases[] = {
      {"ascii", "<p>hello</p>", "<p>hello</p>"},
      {"equals", "a=b", "a=b"},
      {"utf-8", "<td>潜在客户</td>", "<td>潜在客户</td>"},
      {"long line", std::string(300, 'a') + "=" + std::string(100, 'b'),
       std::string(300, 'a') + "=" + std::string(100, 'b')},
      {"line breaks", "one\ntwo\r\nthree", "one\r\ntwo\r\nthree"},
      {"trailing blanks", "end \nnext\t", "end \r\nnext\t"},
      {"lone cr", "a\rb", "a\rb"},
      {"many multibyte", std::string(60, 'x') + "你好你好你好你好你好", std::string(60, 'x') + "你好你好你好你好你好"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string qp = QuotedPrintable(c.text);
    EXPECT_EQ(decodeQp(qp), c.expected);
    std::size_t start = 0;
    for (std::size_t end; start <= qp.size(); start = end + 2) {
      end = qp.find("\r\n", start);
      if (end == std::string::npos) end = qp.size();
      const std::string line = qp.substr(start, end - start);
      // The 76 leave out the CRLF but count the "=" of a soft break.
      EXPECT_LE(line.size(), 76u) << line;
      if (!line.empty() && !line.ends_with("=")) {
        EXPECT_NE(line.back(), ' ') << "a blank at a line end must be encoded";
        EXPECT_NE(line.back(), '\t');
      }
      for (unsigned char ch : line) EXPECT_TRUE(ch == '\t' || (ch >= 32 && ch < 127)) << line;
      if (end == qp.size()) break;
    }
  }
}

TEST(TransferEncodingTest, Base64MatchesRfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Base64(in), out);
  // 76 characters are 19 groups of four, so a full line takes at most 19 * 3 = 57 bytes.
  EXPECT_EQ(Base64(std::string(kBase64LineBytes, 'z')).size(), 76u);
}

}  // namespace
}  // namespace platform::smtp
