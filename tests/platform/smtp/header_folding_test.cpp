/*
 * Tests how a header is folded into lines of at most kMaxHeaderLine characters. The long cases are
 * cut into lines to check each one, then unfolded and compared with the unfolded header, so
 * folding may add line breaks but must not lose or add a blank.
 */
#include "platform/smtp/header_folding.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace platform::smtp {
namespace {

std::vector<std::string> lines(const std::string& header) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t crlf; (crlf = header.find("\r\n", start)) != std::string::npos; start = crlf + 2) {
    out.push_back(header.substr(start, crlf - start));
  }
  // Text left after the last CRLF would leave `start` short of the end and fail here.
  EXPECT_EQ(start, header.size()) << "header ends with CRLF";
  return out;
}

std::string unfold(std::string s) {
  // Erases only the CR LF and keeps the blank after it, since a fold goes in front of a blank the
  // value already had. The final CRLF has no blank after it and stays.
  for (std::size_t p; (p = s.find("\r\n ")) != std::string::npos;) s.erase(p, 2);
  return s;
}

TEST(HeaderFoldingTest, ShortHeaderStaysOnOneLine) {
  EXPECT_EQ(FoldHeader("Subject", "hello world"), "Subject: hello world\r\n");
  EXPECT_EQ(FoldHeader("From", "alert@example.com "), "From: alert@example.com \r\n");
}

TEST(HeaderFoldingTest, LongHeadersFoldAtBlanks) {
  struct Case {
    const char* name;
    std::string header, value;
  } cases[] = {
      {"recipients", "To", "first.person@example.com, second.person@example.com, third.person@example.com, x@y.z"},
      {"words", "Subject", "=?UTF-8?q?" + std::string(50, 'a') + "?= =?UTF-8?q?" + std::string(60, 'b') + "?="},
      {"double blanks", "Subject", std::string(60, 'a') + "  " + std::string(70, 'b') + "  end"},
      {"boundary", "Content-Type", "multipart/mixed; boundary=" + std::string(60, 'f')},
      // Only the blank after the colon lets the first word fit.
      {"long first word", "Content-Type",
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet; name=\"report.xlsx\""},
      {"one word", "Subject", std::string(70, 's')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folded = FoldHeader(c.header, c.value);
    const auto ls = lines(folded);
    // Each case is too long for one line. In "one word", "Subject: " and 70 letters make 79
    // characters; the only blank is the one after the colon, so the second line holds that blank
    // and the word, 71 in all.
    EXPECT_GT(ls.size(), 1u);
    for (std::size_t i = 0; i < ls.size(); ++i) {
      EXPECT_LE(ls[i].size(), kMaxHeaderLine) << ls[i];
      // A line made only of blanks is not allowed, which matters for the double blanks.
      EXPECT_NE(ls[i].find_first_not_of(' '), std::string::npos);
      if (i > 0) {
        EXPECT_EQ(ls[i][0], ' ');
      }
    }
    EXPECT_EQ(unfold(folded), c.header + ": " + c.value + "\r\n");
  }
}

// Moving 100 letters to a line of their own would still exceed the limit, so no fold is made, not
// even after the colon.
TEST(HeaderFoldingTest, UnbreakableValueStaysLong) {
  const std::string value(100, 'x');
  EXPECT_EQ(FoldHeader("Subject", value), "Subject: " + value + "\r\n");
}

// The only blanks after the word are the three at the end. Folding there would leave a line of
// nothing but blanks, so the header stays whole and keeps them.
TEST(HeaderFoldingTest, TrailingBlanksAreNotFoldedOntoALineOfTheirOwn) {
  const std::string value = std::string(80, 'x') + "   ";
  EXPECT_EQ(FoldHeader("From", value), "From: " + value + "\r\n");
}

}  // namespace
}  // namespace platform::smtp
