/*
 * Tests the choice of which header values need encoding and the splitting of a value into
 * Q-encoded words. Each word is decoded by a reader local to the tests and the parts are joined,
 * so the round trip does not depend on the encoder's own code.
 */
#include "platform/smtp/encoded_words.h"

#include <gtest/gtest.h>

namespace platform::smtp {
namespace {

// Decodes one "=?UTF-8?q?...?=" word; a test's own reading of RFC 2047.
std::string decodeWord(const std::string& w) {
  EXPECT_TRUE(w.starts_with("=?UTF-8?q?") && w.ends_with("?=")) << w;
  // The opening "=?UTF-8?q?" takes 10 characters and the closing "?=" 2, hence the 12.
  const std::string text = w.substr(10, w.size() - 12);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      out += ' ';
    } else if (text[i] == '=') {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      // Skips the two hex digits; the loop's own step moves past the "=".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool wholeUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the character's length: 0xE5 announces three bytes, so a part that ends
    // after two of them is reported as cut.
    const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (i + n > s.size()) return false;
    i += n;
  }
  return true;
}

TEST(EncodedWordsTest, NeedsEncodingOnlyOutsidePrintableAscii) {
  EXPECT_FALSE(NeedsEncoding("Plain subject ~!"));
  EXPECT_FALSE(NeedsEncoding("tab\tallowed"));
  EXPECT_FALSE(NeedsEncoding(""));
  EXPECT_TRUE(NeedsEncoding("失败提醒"));
  EXPECT_TRUE(NeedsEncoding("line\r\nInjected: header"));
  EXPECT_TRUE(NeedsEncoding("del\x7f"));
}

TEST(EncodedWordsTest, RoundTripsWithoutSplittingCharacters) {
  const std::string cases[] = {
      "Orvane-task【release】失败提醒 aB3$%^&*xYz0!@#q",
      "潜在客户回访记录.xlsx",
      "a_b=c?d \"quoted\" \\ tab\there",
      "emoji 😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀",
      std::string("stray \xff byte and cut \xe5\xa4"),
  };
  for (const auto& value : cases) {
    SCOPED_TRACE(value);
    const auto words = QEncodeWords(value, 40, 75);
    ASSERT_FALSE(words.empty());
    std::string decoded;
    for (std::size_t i = 0; i < words.size(); ++i) {
      // The first word has its own, smaller limit of 40; later ones may use 75, the longest
      // encoded word RFC 2047 allows.
      EXPECT_LE(words[i].size(), i == 0 ? 40u : 75u);
      EXPECT_EQ(words[i].find(' '), std::string::npos);
      const std::string part = decodeWord(words[i]);
      // The value with the stray 0xFF is not valid UTF-8 to begin with, so only its sizes and its
      // round trip are checked.
      if (value.find('\xff') == std::string::npos) {
        EXPECT_TRUE(wholeUtf8(part)) << words[i];
      }
      decoded += part;
    }
    EXPECT_EQ(decoded, value);
  }
}

TEST(EncodedWordsTest, QuotesAndSignsThatEndAWordAreEncoded) {
  const auto words = QEncodeWords("a\"b?=c_d e", 75, 75);
  ASSERT_EQ(words.size(), 1u);
  // A blank is written as "_", so a real underscore has to become "=5F" or it would decode as a
  // blank.
  EXPECT_EQ(words[0], "=?UTF-8?q?a=22b=3F=3Dc=5Fd_e?=");
}

TEST(EncodedWordsTest, EmptyValueGivesNoWords) { EXPECT_TRUE(QEncodeWords("", 75, 75).empty()); }

}  // namespace
}  // namespace platform::smtp
