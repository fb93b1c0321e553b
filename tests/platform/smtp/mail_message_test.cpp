/*
 * Composes mails from fixed inputs and compares the resulting headers, encodings and multipart
 * layout with exact text. The cases that look at the text go through the fixture's compose helper,
 * which builds a stream with ComposeMessage and drains it with ReadAll; the failure case calls
 * ComposeMessage directly, because there the error itself is the result. Date, time zone and
 * boundary are pinned, so texts can be compared byte for byte. Attachments are files written to
 * the fixture's folder before composing.
 */
#include "platform/smtp/mail_message.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "platform/secrets/secrets.h"
#include "platform/smtp/transfer_encoding.h"
#include "platform/text/media_types.h"
#include "support/process.h"
#include "support/smtp_test_server.h"

namespace platform::smtp {
namespace {

const TimePoint kDate = std::chrono::system_clock::from_time_t(1615249800);  // 2021-03-09 08:30 +0800
const std::string kBoundary(60, 'a');

class MailMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Date header is written in local time, so without a fixed zone the expected +0800 would
    // depend on the machine running the test.
    setenv("TZ", "CST-8", 1);
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }

  // Returns an empty string after recording a failure when composing fails. The explicit return is
  // needed because googletest's ASSERT macros cannot be used in a function that returns a value,
  // and EXPECT alone would go on to dereference the stream.
  static std::string compose(const MailMessage& m) {
    auto s = ComposeMessage(m, kDate, kBoundary);
    EXPECT_FALSE(s.err) << s.err.text();
    if (s.err) return {};
    auto text = ReadAll(*s.value);
    EXPECT_FALSE(text.err) << text.err.text();
    return text.value;
  }

  testsupport::TempDir dir_{"orvane-mail-message"};
};

TEST_F(MailMessageTest, SinglePartHtmlMessage) {
  const MailMessage m{"alert@example.com ", {"a@x.com", "b@y.com"}, "Hello abc", "<p>hi</p>", std::nullopt};
  // The sender's trailing blank survives into the From line, and the body gains a closing CRLF
  // that the HTML did not have.
  EXPECT_EQ(compose(m),
            "Mime-Version: 1.0\r\n"
            "Date: Tue, 09 Mar 2021 08:30:00 +0800\r\n"
            "From: alert@example.com \r\n"
            "To: a@x.com, b@y.com\r\n"
            "Subject: Hello abc\r\n"
            "Content-Type: text/html; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n"
            "\r\n"
            "<p>hi</p>\r\n");
}

TEST_F(MailMessageTest, NonAsciiSubjectIsEncodedAndFolded) {
  const MailMessage m{"a@x.com", {"b@y.com"}, "Orvane-task【release】失败提醒 Ab3$%^&*Ab3$%^&*", "x", std::nullopt};
  const std::string text = compose(m);
  const auto start = text.find("Subject: ");
  const auto end = text.find("\r\nContent-Type:");
  ASSERT_NE(start, std::string::npos);
  const std::string subject = text.substr(start, end - start);
  EXPECT_TRUE(subject.starts_with("Subject: =?UTF-8?q?Orvane-task=E3=80=90release=E3=80=91"));
  EXPECT_NE(subject.find("\r\n =?UTF-8?q?"), std::string::npos) << subject;
  std::size_t line_start = 0;
  for (std::size_t p; (p = subject.find("\r\n", line_start)) != std::string::npos; line_start = p + 2) {
    EXPECT_LE(p - line_start, 76u);
  }
  EXPECT_LE(subject.size() - line_start, 76u);
}

TEST_F(MailMessageTest, LineBreaksInTheTitleCannotAddHeaders) {
  const MailMessage m{"a@x.com", {"b@y.com"}, "x\r\nBcc: evil@example.com", "x", std::nullopt};
  const std::string text = compose(m);
  EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos) << text;
  // Carriage return and line feed become =0D and =0A inside an encoded word, so Bcc stays part of
  // the subject's text instead of starting a header line.
  EXPECT_NE(text.find("Subject: =?UTF-8?q?x=0D=0ABcc"), std::string::npos) << text;
}

TEST_F(MailMessageTest, AttachmentMakesAMultipartMessage) {
  std::string bytes;
  // 7 shares no factor with 256, so each full run of 256 bytes holds every byte value once.
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7 % 256);
  testsupport::WriteFile(dir_.path() / "book.xlsx", bytes);
  const MailMessage m{"report@example.com",
                      {"a@x.com"},
                      "用户访问次数 AbCd1234",
                      "<p>见附件</p>",
                      Attachment{dir_.path() / "book.xlsx", "潜在客户回访记录.xlsx"}};
  const std::string text = compose(m);

  const std::string top_end = "Content-Type: multipart/mixed;\r\n boundary=" + kBoundary + "\r\n\r\n";
  const auto parts_at = text.find(top_end);
  ASSERT_NE(parts_at, std::string::npos) << text.substr(0, 600);
  EXPECT_TRUE(text.starts_with("Mime-Version: 1.0\r\nDate: Tue, 09 Mar 2021 08:30:00 +0800\r\n"));
  const std::string parts = text.substr(parts_at + top_end.size());
  const std::string html_part = "--" + kBoundary +
                                "\r\nContent-Transfer-Encoding: quoted-printable\r\n"
                                "Content-Type: text/html; charset=UTF-8\r\n\r\n" +
                                QuotedPrintable("<p>见附件</p>") + "\r\n--" + kBoundary + "\r\n";
  ASSERT_TRUE(parts.starts_with(html_part)) << parts.substr(0, 400);
  // The first filename line holds a blank, the parameter name with = and quote (10), the word's
  // prefix (10), five characters at 9 each and the closing ?= (2), 68 in all; a sixth character
  // would make 77.
  const std::string file_part = parts.substr(html_part.size());
  // Part headers are folded like the others, the encoded words sized to their lines, the media type
  // on a line of its own: no line passes 76.
  EXPECT_TRUE(file_part.starts_with(
      "Content-Disposition: attachment;\r\n filename=\"=?UTF-8?q?=E6=BD=9C=E5=9C=A8=E5=AE=A2=E6=88=B7=E5=9B=9E?=\r\n"
      " =?UTF-8?q?=E8=AE=BF=E8=AE=B0=E5=BD=95=2Exlsx?=\"\r\n"))
      << file_part.substr(0, 200);
  // The media type has 65 characters; behind "Content-Type: " and with its semicolon the line
  // would reach 80, hence the fold right after the colon.
  const std::string type =
      "Content-Type:\r\n application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;"
      "\r\n name=\"潜在客户回访记录.xlsx\"\r\n\r\n";
  const std::string encoding_and_type = "\r\nContent-Transfer-Encoding: base64\r\n" + type;
  const auto type_at = file_part.find(encoding_and_type);
  ASSERT_NE(type_at, std::string::npos) << file_part.substr(0, 400);
  std::string body = file_part.substr(type_at + encoding_and_type.size());
  const std::string close = "\r\n--" + kBoundary + "--\r\n";
  ASSERT_TRUE(body.ends_with(close));
  body.resize(body.size() - close.size());
  std::string joined;
  std::size_t start = 0;
  // 5000 bytes at 57 per line give 87 full lines of 76 characters and a last one of 56 for the
  // remaining 41 bytes.
  for (std::size_t end; (end = body.find("\r\n", start)) != std::string::npos; start = end + 2) {
    EXPECT_EQ(end - start, 76u) << "only the last line is short";
    joined += body.substr(start, end - start);
  }
  EXPECT_LE(body.size() - start, 76u);
  joined += body.substr(start);
  EXPECT_EQ(testsupport::DecodeBase64(joined), bytes);
}

TEST_F(MailMessageTest, AsciiAttachmentNameStaysPlainAndEmptyFileHasNoLines) {
  testsupport::WriteFile(dir_.path() / "empty.bin", "");
  const MailMessage m{"r@x.com", {"a@x.com"}, "s", "b", Attachment{dir_.path() / "empty.bin", "data.unknownext"}};
  const std::string text = compose(m);
  // The three CRLFs in a row are the end of the last part header, the blank line, and the one that
  // opens the closing delimiter. An empty file puts nothing between them.
  EXPECT_NE(text.find("Content-Disposition: attachment; filename=\"data.unknownext\"\r\n"
                      "Content-Transfer-Encoding: base64\r\n"
                      "Content-Type: application/octet-stream; name=\"data.unknownext\"\r\n\r\n\r\n--" +
                      kBoundary + "--\r\n"),
            std::string::npos)
      << text;
}

TEST_F(MailMessageTest, AttachmentLinesEndRightBeforeTheClosingBoundary) {
  // Sizes on both sides of a line's end: 1 byte gives 4 characters, 57 give one full line of 76,
  // and 58 add a second line of 4. The last two do the same around a larger whole number of lines.
  for (std::size_t size :
       {std::size_t{1}, std::size_t{57}, std::size_t{58}, kBase64LineBytes * 64, kBase64LineBytes * 64 + 1}) {
    SCOPED_TRACE(size);
    const std::string bytes(size, 'z');
    testsupport::WriteFile(dir_.path() / "f.bin", bytes);
    const std::string text = compose({"r@x.com", {"a@x.com"}, "s", "b", Attachment{dir_.path() / "f.bin", "f.bin"}});
    // The blank line at the end makes this match the Content-Type parameter only; the filename
    // parameter contains the same name text but is followed by a single CRLF.
    const std::string head = "name=\"f.bin\"\r\n\r\n";
    const std::string close = "\r\n--" + kBoundary + "--\r\n";
    const auto from = text.find(head);
    ASSERT_NE(from, std::string::npos);
    ASSERT_TRUE(text.ends_with(close));
    std::string lines = text.substr(from + head.size(), text.size() - close.size() - from - head.size());
    EXPECT_FALSE(lines.ends_with("\r\n"));
    std::string joined;
    for (char c : lines) {
      if (c != '\r' && c != '\n') joined += c;
    }
    EXPECT_EQ(testsupport::DecodeBase64(joined), bytes);
  }
}

TEST_F(MailMessageTest, MissingFileOrBrokenNameFails) {
  testsupport::WriteFile(dir_.path() / "f.xlsx", "x");
  EXPECT_TRUE(ComposeMessage({"r@x.com", {"a@x.com"}, "s", "b", Attachment{dir_.path() / "none.xlsx", "n.xlsx"}}, kDate,
                             kBoundary)
                  .err);
  // The file exists here, so the error can only come from the line break in the name, which is
  // refused, unlike one in a subject, which is encoded.
  EXPECT_TRUE(ComposeMessage({"r@x.com", {"a@x.com"}, "s", "b", Attachment{dir_.path() / "f.xlsx", "n\r\nX: y"}}, kDate,
                             kBoundary)
                  .err);
}

TEST_F(MailMessageTest, BoundaryIsSixtyHexDigitsAndFresh) {
  const std::string a = NewBoundary(), b = NewBoundary();
  EXPECT_EQ(a.size(), 60u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(MediaTypesTest, KnownAndUnknownExtensions) {
  EXPECT_EQ(platform::MediaTypeOf("a.xlsx"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  // Extensions match without regard to case.
  EXPECT_EQ(platform::MediaTypeOf("A.XLSX"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  EXPECT_EQ(platform::MediaTypeOf("a.pdf"), "application/pdf");
  EXPECT_EQ(platform::MediaTypeOf("a.weird"), "application/octet-stream");
  EXPECT_EQ(platform::MediaTypeOf("noextension"), "application/octet-stream");
}

TEST_F(MailMessageTest, QuotedNamesAreEscapedAndDisplayNamesEncodedWithoutTheAddress) {
  testsupport::WriteFile(dir_.path() / "f.bin", "x");
  MailMessage m{.from = "报表 <report@example.com>",
                .to = {"ops@example.com"},
                .subject = "s",
                .html = "h",
                .attachment = Attachment{dir_.path() / "f.bin", "a\"b\\c.bin"}};
  const std::string text = compose(m);
  EXPECT_NE(text.find("\r\nFrom: =?UTF-8?q?=E6=8A=A5=E8=A1=A8?= <report@example.com>\r\n"), std::string::npos) << text;
  // The name a"b\c.bin gets a backslash before its quote and before its own backslash, as a quoted
  // string requires.
  EXPECT_NE(text.find("Content-Disposition: attachment; filename=\"a\\\"b\\\\c.bin\"\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("; name=\"a\\\"b\\\\c.bin\"\r\n"), std::string::npos) << text;
}

TEST_F(MailMessageTest, PlainSubjectThatLooksLikeAnEncodedWordIsEncoded) {
  MailMessage m{
      .from = "a@b.com", .to = {"c@d.com"}, .subject = "=?UTF-8?q?x?= AbCd1234", .html = "h", .attachment = {}};
  // Sent as it stands, this title would be decoded by a reader to "x AbCd1234". With = as =3D, ?
  // as =3F and the blank as _, the reader gets the literal text back.
  EXPECT_NE(compose(m).find("\r\nSubject: =?UTF-8?q?=3D=3FUTF-8=3Fq=3Fx=3F=3D_AbCd1234?=\r\n"), std::string::npos)
      << compose(m);
}

TEST_F(MailMessageTest, RegisteredSecretsNeverReachTheMail) {
  const std::string secret = "p@ss w'rd\"<>&";
  secrets::Add(secret);
  MailMessage m{.from = "sender@example.com",
                .to = {"ops@example.com"},
                .subject = "failed: " + secret,
                .html = "<p>login " + secret + " refused</p>",
                .attachment = {}};
  const std::string text = compose(m);
  // Registered secrets would otherwise stay in force for later tests. Clearing them before the
  // checks is fine, as the message is already composed and keeps its masked text.
  secrets::ClearForTest();
  EXPECT_EQ(text.find("w'rd"), std::string::npos) << text;
  EXPECT_NE(text.find("Subject: failed: ******"), std::string::npos) << text;
  EXPECT_NE(text.find("<p>login ******"), std::string::npos) << text;
}

}  // namespace
}  // namespace platform::smtp
