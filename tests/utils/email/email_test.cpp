/*
 * Sends mails to two local SMTP servers and checks what arrived there. The fixture makes a test
 * CA, starts the servers with it and then loads a configuration that points at their addresses, in
 * that order. SendEmail and SendAlertInBackground use the alert server, SendEmailByOrvane the
 * report server. Each server's Record gives the received messages as JSON, with the envelope, the
 * raw bytes in Base64 and a parsed form. A background send is finished only after WaitIdle, so the
 * record is read after that.
 */
#include "utils/email/email.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "platform/background/background.h"
#include "platform/config/ini_file.h"
#include "support/process.h"
#include "support/smtp_test_server.h"
#include "support/test_ca.h"
#include "utils/config/config.h"

namespace utils::email {
namespace {

using testsupport::SmtpServerOptions;
using testsupport::SmtpTestServer;

constexpr const char* kAlertPassword = "qazwsxedcrfvtgby";
constexpr const char* kReportPassword = "Rp4$k9!mQ2#xZw";
// 62 digits and letters followed by 8 signs. The suffix of an alert subject may use all 70, that
// of a report subject only the first 62.
const std::string kAlphabet70 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!@#$%^&*";

// One alert server (STARTTLS offered) and one report server (implicit TLS), with the settings
// pointing at them.
class EmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ca_ = testsupport::MakeTestCa(dir_.path() / "ca");
    // OpenSSL takes its default trusted certificates from this variable, so it must name the test
    // CA before a client connects. It is set anew for each test, as each has its own CA.
    setenv("SSL_CERT_FILE", ca_.ca_cert.c_str(), 1);
    alert_ = std::make_unique<SmtpTestServer>(dir_.path() / "alert", ca_,
                                              box("starttls", "alert@example.com", kAlertPassword));
    report_ = std::make_unique<SmtpTestServer>(dir_.path() / "report", ca_,
                                               box("tls", "report@example.com", kReportPassword));
    // Comes last because it reads the addresses of both running servers.
    configure(kReportPassword);
  }

  static SmtpServerOptions box(const char* mode, const char* user, const char* password) {
    SmtpServerOptions o;
    o.mode = mode;
    o.user = user;
    o.password = password;
    return o;
  }

  // Can be called again within a test to load another report password while the servers keep
  // theirs.
  void configure(const std::string& report_password) {
    const std::string text =
        "run_mode = test\n[test]\n"
        "alert_smtp_host = " +
        alert_->address() +
        "\n"
        "alert_mail_user = alert@example.com\n"
        "alert_mail_password = " +
        std::string(kAlertPassword) +
        "\n"
        "alert_mail_to = operator@example.com\n"
        "report_smtp_host = " +
        report_->address("127.0.0.1") +
        "\n"
        "report_mail_user = report@example.com\n"
        "report_mail_password = \"" +
        report_password + "\"\n";
    auto ini = platform::config::IniFile::Parse(text);
    ASSERT_FALSE(ini.err) << ini.err.text();
    // Init prints to standard output. Capturing it keeps that text out of the output a test
    // checks, and the capture has to end here before a test starts its own.
    testing::internal::CaptureStdout();
    const auto err = config::Init(ini.value, "prod");
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(err) << err.text();
  }

  // Expects exactly one message. With none it returns an empty object, since indexing an empty
  // list would not give a message.
  static nlohmann::json onlyMessage(const SmtpTestServer& s) {
    const auto rec = s.Record();
    EXPECT_EQ(rec["messages"].size(), 1u);
    return rec["messages"].empty() ? nlohmann::json::object() : rec["messages"][0];
  }

  // Gives the first header with exactly this name, its value still encoded. A missing header gives
  // a marker that shows up in the failure text.
  static std::string rawHeader(const nlohmann::json& message, const std::string& name) {
    for (const auto& h : message["parsed"]["headers"]) {
      if (h[0] == name) return h[1];
    }
    return "<missing>";
  }

  // Members are destroyed in reverse order, so both servers end before the directory object that
  // holds their files.
  testsupport::TempDir dir_{"orvane-email"};
  testsupport::TestCa ca_;
  std::unique_ptr<SmtpTestServer> alert_, report_;
};

TEST_F(EmailTest, AlertSubjectDecodesToTitleBlankAndSixteenSigns) {
  const std::string title = "Orvane-task【release】失败提醒";
  ASSERT_TRUE(SendEmail(title, "正式客户自动试用 ErrMsg:<b>boom</b>", "operator@example.com"));
  const auto m = onlyMessage(*alert_);
  EXPECT_EQ(m["tls"], true);
  EXPECT_EQ(m["mail_from"], "alert@example.com");
  EXPECT_EQ(m["rcpt_tos"], (nlohmann::json{"operator@example.com"}));
  const std::string subject = m["parsed"]["subject"];
  // 17 is one blank plus 16 random signs after the title.
  ASSERT_EQ(subject.size(), title.size() + 17) << subject;
  EXPECT_EQ(subject.substr(0, title.size() + 1), title + " ");
  for (char c : subject.substr(title.size() + 1)) EXPECT_NE(kAlphabet70.find(c), std::string::npos) << c;
  // The title is not ASCII, so on the wire the subject is a UTF-8 encoded word in Q form; the
  // parsed subject above is already decoded.
  EXPECT_TRUE(rawHeader(m, "Subject").starts_with("=?UTF-8?q?")) << rawHeader(m, "Subject");
  EXPECT_EQ(m["parsed"]["content_type"], "text/html");
  // A single-part body arrives with a line end added.
  EXPECT_EQ(m["parsed"]["html"], "正式客户自动试用 ErrMsg:<b>boom</b>\r\n");
  EXPECT_EQ(m["parsed"]["multipart"], false);
  const std::string raw = testsupport::DecodeBase64(m["raw"]);
  EXPECT_TRUE(raw.starts_with("Mime-Version: 1.0\r\nDate: ")) << raw.substr(0, 100);
  EXPECT_NE(raw.find("\r\nFrom: alert@example.com \r\n"), std::string::npos) << "From keeps its trailing blank";
  EXPECT_TRUE(m["parsed"]["defects"].empty()) << m["parsed"]["defects"];
}

TEST_F(EmailTest, ReportMailWithoutAttachmentIsSinglePart) {
  testing::internal::CaptureStdout();
  // Empty path and name mean no attachment. A successful send prints nothing, which the capture
  // checks.
  const bool ok = SendEmailByOrvane("到期提醒", "<p>合同即将到期</p>", "seller@example.com", "", "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_TRUE(ok);
  const auto m = onlyMessage(*report_);
  EXPECT_EQ(m["mail_from"], "report@example.com");
  EXPECT_EQ(m["parsed"]["multipart"], false);
  EXPECT_EQ(m["parsed"]["content_type"], "text/html");
  EXPECT_EQ(m["parsed"]["html"], "<p>合同即将到期</p>\r\n");
  EXPECT_TRUE(m["parsed"]["attachments"].empty());
  const std::string subject = m["parsed"]["subject"];
  // 9 is one separator plus 8 random signs; the loop checks just those last 8.
  ASSERT_EQ(subject.size(), std::string("到期提醒").size() + 9);
  for (char c : subject.substr(subject.size() - 8)) {
    EXPECT_NE(kAlphabet70.substr(0, 62).find(c), std::string::npos) << c;
  }
  EXPECT_EQ(rawHeader(m, "Content-Transfer-Encoding"), "quoted-printable");
}

TEST_F(EmailTest, ReportMailCarriesTheWorkbook) {
  std::string bytes;
  // The bytes run 0, 131, 6 and so on, so the file starts with a zero byte and is plainly not
  // text. It arrives whole only if it is read as binary and encoded by its length.
  for (int i = 0; i < 20000; ++i) bytes += static_cast<char>((i * 131 + i / 7) % 256);
  const auto path = dir_.path() / "潜在客户回访记录.xlsx";
  testsupport::WriteFile(path, bytes);
  // The path says which file to read, and the last argument is the name shown in the mail.
  ASSERT_TRUE(SendEmailByOrvane("潜在客户回访记录", "你好，上周研报阅读统计见附件。", "a@example.com;b@example.com",
                                path.string(), "潜在客户回访记录.xlsx"));
  const auto m = onlyMessage(*report_);
  // Semicolons separate the recipients in the argument; the To header joins them with a comma and
  // a blank.
  EXPECT_EQ(m["rcpt_tos"], (nlohmann::json{"a@example.com", "b@example.com"}));
  EXPECT_EQ(m["parsed"]["to"], "a@example.com, b@example.com");
  EXPECT_EQ(m["parsed"]["multipart"], true);
  EXPECT_EQ(m["parsed"]["content_type"], "multipart/mixed");
  EXPECT_TRUE(m["parsed"]["defects"].empty()) << m["parsed"]["defects"];
  // Unlike the single-part mail, the HTML part here has no line end added.
  EXPECT_EQ(m["parsed"]["html"], "你好，上周研报阅读统计见附件。");
  const auto html_headers = m["parsed"]["html_headers"];
  ASSERT_EQ(html_headers.size(), 2u);
  EXPECT_EQ(html_headers[0][0], "Content-Transfer-Encoding");
  EXPECT_EQ(html_headers[1][0], "Content-Type");
  ASSERT_EQ(m["parsed"]["attachments"].size(), 1u);
  const auto a = m["parsed"]["attachments"][0];
  EXPECT_EQ(a["filename"], "潜在客户回访记录.xlsx");
  EXPECT_EQ(a["name"], "潜在客户回访记录.xlsx");
  EXPECT_EQ(a["content_type"], "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  EXPECT_EQ(testsupport::DecodeBase64(a["data"]), bytes);
  ASSERT_EQ(a["headers"].size(), 3u);
  EXPECT_EQ(a["headers"][0][0], "Content-Disposition");
  std::string disposition = a["headers"][0][1];  // folded like every header: unfold before reading
  // Removes the line breaks of the folding and keeps the blank that starts each continued line.
  for (std::size_t at; (at = disposition.find("\r\n")) != std::string::npos;) disposition.erase(at, 2);
  EXPECT_TRUE(disposition.starts_with("attachment; filename=\"=?UTF-8?q?")) << disposition;
  EXPECT_EQ(a["headers"][1][0], "Content-Transfer-Encoding");
  EXPECT_EQ(a["headers"][2][0], "Content-Type");
  const std::string raw = testsupport::DecodeBase64(m["raw"]);
  const auto boundary_at = raw.find("boundary=");
  ASSERT_NE(boundary_at, std::string::npos);
  // 9 is the length of "boundary=". The boundary must be 60 hex digits without quotes, or the
  // check below meets another character.
  const std::string boundary = raw.substr(boundary_at + 9, 60);
  EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef"), std::string::npos) << boundary;
  // The two dashes after the boundary close the multipart body.
  EXPECT_NE(raw.find("\r\n--" + boundary + "--\r\n"), std::string::npos);
}

TEST_F(EmailTest, LongMultiLineBodyArrivesIntact) {
  std::string content, expected;
  // Every tenth line is a lone dot, which would end the SMTP data early unless it is escaped in
  // transfer. The others hold "=" and blanks before a tag, and each newline must arrive as CRLF.
  for (int i = 0; i < 200; ++i) {
    const std::string line = i % 10 == 0 ? "." : "<tr><td>客户" + std::to_string(i) + "</td><td>a=b  </td></tr>";
    content += line + "\n";
    expected += line + "\r\n";
  }
  // One line of 3000 characters, far over the limit for mail lines, has to be split for transfer
  // and joined again by the reader.
  content += std::string(3000, 'x');
  expected += std::string(3000, 'x') + "\r\n";
  ASSERT_TRUE(SendEmail("long", content, "op@example.com"));
  const auto m = onlyMessage(*alert_);
  EXPECT_EQ(m["parsed"]["html"], expected);
  const std::string raw = testsupport::DecodeBase64(m["raw"]);
  std::size_t start = 0;
  // Walks the raw mail line by line, headers included. 76 is the longest line quoted-printable
  // allows, not counting the CRLF.
  for (std::size_t end; (end = raw.find("\r\n", start)) != std::string::npos; start = end + 2) {
    ASSERT_LE(end - start, 76u) << raw.substr(start, end - start);
  }
}

TEST_F(EmailTest, RepeatedRecipientGetsOneRcptButStaysInTo) {
  ASSERT_TRUE(SendEmail("t", "c", "op@example.com;other@example.com;op@example.com"));
  const auto m = onlyMessage(*alert_);
  // The envelope drops the repeated address and keeps the order of first appearance.
  EXPECT_EQ(m["rcpt_tos"], (nlohmann::json{"op@example.com", "other@example.com"}));
  EXPECT_EQ(m["parsed"]["to"], "op@example.com, other@example.com, op@example.com");
}

TEST_F(EmailTest, BadRecipientListFailsTheWholeSend) {
  for (const char* touser : {"a@example.com;", ";a@example.com", "", "a@example.com;not an address"}) {
    SCOPED_TRACE(touser);
    EXPECT_FALSE(SendEmail("t", "c", touser));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(SendEmailByOrvane("t", "c", touser, "", ""));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.starts_with("send err: ")) << out;
  }
  EXPECT_TRUE(alert_->Record()["messages"].empty());
  EXPECT_TRUE(report_->Record()["messages"].empty());
}

// Only alert mails the server did not take are counted: a report mail's failure has its console line.
TEST_F(EmailTest, AlertMailsThatFailAreCounted) {
  // The counter runs for the whole process, so the test compares differences and not absolute
  // values.
  const uint64_t before = AlertMailsFailed();
  ASSERT_TRUE(SendEmail("t", "c", "op@example.com"));
  EXPECT_EQ(AlertMailsFailed(), before);
  EXPECT_FALSE(SendEmail("t", "c", "not an address"));
  EXPECT_EQ(AlertMailsFailed(), before + 1);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(SendEmailByOrvane("t", "c", "not an address", "", ""));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(AlertMailsFailed(), before + 1);
}

TEST_F(EmailTest, ReportFailuresWriteTheConsoleLineWithoutThePassword) {
  configure("wrong-password!");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(SendEmailByOrvane("t", "c", "a@example.com", "", ""));
  // The first call fails at the login and this one at opening its attachment, so both kinds of
  // error line are in the captured text.
  EXPECT_FALSE(SendEmailByOrvane("t", "c", "a@example.com", (dir_.path() / "missing.xlsx").string(), "m.xlsx"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("send err: smtp: Login denied"), std::string::npos) << out;
  EXPECT_NE(out.find("send err: open "), std::string::npos) << out;
  EXPECT_EQ(out.find("wrong-password!"), std::string::npos);
  EXPECT_TRUE(report_->Record()["messages"].empty());
}

TEST_F(EmailTest, BackgroundAlertGoesToTheOperator) {
  SendAlertInBackground("Orvane-task失败提醒test", "services:AddCompanyOperationRecord;Errboom");
  // The call above only starts the send; without this wait the record could still be empty.
  platform::background::WaitIdle();
  const auto m = onlyMessage(*alert_);
  // The caller gave no recipient: the address is the alert_mail_to setting.
  EXPECT_EQ(m["rcpt_tos"], (nlohmann::json{"operator@example.com"}));
  EXPECT_TRUE(std::string(m["parsed"]["subject"]).starts_with("Orvane-task失败提醒test "));
  EXPECT_EQ(m["parsed"]["html"], "services:AddCompanyOperationRecord;Errboom\r\n");
}

// An alert that quotes a peer's error text whole, megabytes long and with bytes that are not UTF-8:
// the mail holds valid UTF-8 (each bad byte a U+FFFD) and its body is cut to the bound with the size.
TEST_F(EmailTest, AnAlertOfHugeInvalidTextArrivesValidAndBounded) {
  // One bad byte here and one more in the title below, with 4 MiB of filler to go over the bound.
  const std::string error = "{\"code\":\"0\",\"msg\":\"bad \xff byte " + std::string(4 << 20, 'm') + "\"}";
  SendAlertInBackground("Orvane-task失败提醒test\xfe", ";Err:" + error);
  platform::background::WaitIdle();
  const auto m = onlyMessage(*alert_);
  const std::string raw = testsupport::DecodeBase64(m["raw"]);
  // The whole mail stays under 2 MiB, though the error text alone has more than 4.
  EXPECT_LT(raw.size(), size_t{2} << 20);
  // Quoted-printable and encoded words write a byte that is not ASCII as =XX.
  EXPECT_EQ(raw.find("=FF"), std::string::npos);
  EXPECT_EQ(raw.find("=FE"), std::string::npos);
  EXPECT_TRUE(std::string(m["parsed"]["subject"]).starts_with("Orvane-task失败提醒test\xEF\xBF\xBD "));
  const std::string html = m["parsed"]["html"];
  EXPECT_TRUE(html.starts_with(";Err:{\"code\":\"0\",\"msg\":\"bad \xEF\xBF\xBD byte mmm")) << html.substr(0, 60);
  // The size in the note is that of the repaired text before the cut: 5 for ";Err:" and 2 because
  // the one bad byte grows to the three bytes of U+FFFD.
  EXPECT_TRUE(html.ends_with("mmm… (" + std::to_string(error.size() + 5 + 2) + " bytes)\r\n"))
      << html.substr(html.size() - 60);
}

TEST_F(EmailTest, ParallelSendsEachArriveOnce) {
  // The sends may overlap, so the test counts the mails and expects no order.
  for (int i = 0; i < 6; ++i) SendAlertInBackground("parallel " + std::to_string(i), "body");
  platform::background::WaitIdle();
  EXPECT_EQ(alert_->Record()["messages"].size(), 6u);
}

}  // namespace
}  // namespace utils::email
