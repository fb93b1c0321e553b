/*
 * Runs the SMTP client against local servers and checks both the error it returns and what the
 * server recorded: greetings, logins, envelopes and messages. The fixture makes a test certificate
 * authority, points SSL_CERT_FILE at it, and supplies a matching pair of server options and client
 * settings; failure cases then change one side. A send first composes the message as a stream and
 * then passes it to Send together with the envelope. SmtpTestServer keeps the record, while
 * TcpFaultServer plays scripted delays, resets and refusals.
 */
#include "platform/smtp/smtp_client.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "platform/smtp/transfer_encoding.h"
#include "platform/text/peer_text.h"
#include "platform/time/clock.h"
#include "support/process.h"
#include "support/smtp_test_server.h"
#include "support/tcp_fault_server.h"
#include "support/test_ca.h"

namespace platform::smtp {
namespace {

using testsupport::SmtpServerOptions;
using testsupport::SmtpTestServer;
using testsupport::TcpFaultServer;

constexpr const char* kUser = "sender@example.com";
constexpr const char* kPassword = "zxcvbnmlkjhgfdsa";

class SmtpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ca_ = testsupport::MakeTestCa(dir_.path() / "ca");
    // The variable stays set after a test, but each test's SetUp points it at that test's own
    // authority, which also undoes the bundle installed by the certificate test.
    setenv("SSL_CERT_FILE", ca_.ca_cert.c_str(), 1);
  }

  // Server side of a pair that works: user and password equal those that server() gives the
  // client, so a test of a failed login has to change one of them.
  SmtpServerOptions options(std::string mode, std::string auth = "PLAIN,LOGIN,CRAM-MD5") {
    SmtpServerOptions o;
    o.mode = std::move(mode);
    o.auth = std::move(auth);
    o.user = kUser;
    o.password = kPassword;
    return o;
  }

  // Client side of the pair. The host carries the test server's port, and its name is also what a
  // TLS certificate is checked against. Twenty seconds bound a dialogue that hangs; the test of a
  // stalled server shortens this.
  Server server(const SmtpTestServer& s, Transport t, const std::string& host = "localhost") {
    Server out;
    out.host = s.address(host);
    out.port = 1;  // the setting's own port wins
    out.transport = t;
    out.user = kUser;
    out.password = kPassword;
    out.dialogue_limit = std::chrono::seconds(20);
    return out;
  }

  Error send(const Server& srv, const std::string& text = "<p>hello</p>") {
    MailMessage m{kUser, {"to@example.com"}, "subject", text, std::nullopt};
    auto stream = ComposeMessage(m, Now(), NewBoundary());
    EXPECT_FALSE(stream.err) << stream.err.text();
    return Send(srv, {kUser, {"to@example.com", "cc@example.com"}}, *stream.value);
  }

  // No form of the password may have crossed the connection before TLS.
  static void expectNoPasswordInClear(const SmtpTestServer& s) {
    const std::string plain = s.PlainReceived();
    EXPECT_EQ(plain.find(kPassword), std::string::npos);
    // Covers what LOGIN sends, the password by itself, and what PLAIN sends: NUL, user, NUL,
    // password. The leading NUL needs an explicit length, as a plain literal would end at it.
    for (const std::string& secret : {std::string(kPassword), std::string("\0", 1) + kUser + '\0' + kPassword}) {
      const std::string b64 = Base64(secret);
      // The last group of four can change with padding and with whatever follows the password, so
      // it is left out. The 16-byte password gives 24 characters, of which the first 20, standing
      // for 15 bytes, are searched for.
      EXPECT_EQ(plain.find(b64.substr(0, b64.size() - 4)), std::string::npos) << "base64 of the password seen";
    }
  }

  testsupport::TempDir dir_{"orvane-smtp"};
  testsupport::TestCa ca_;
};

TEST_F(SmtpClientTest, ChoosesTheMechanismOverTls) {
  // With several mechanisms offered the client prefers CRAM-MD5, then PLAIN, then LOGIN, whether
  // TLS comes from an upgrade or from the start.
  struct Case {
    const char* name;
    const char* mode;
    Transport transport;
    const char* offered;
    const char* chosen;
  } cases[] = {
      {"starttls, all offered", "starttls", Transport::kStartTlsWhenOffered, "PLAIN,LOGIN,CRAM-MD5", "CRAM-MD5"},
      {"starttls, plain and login", "starttls", Transport::kStartTlsWhenOffered, "PLAIN,LOGIN", "PLAIN"},
      {"starttls, login only", "starttls", Transport::kStartTlsWhenOffered, "LOGIN", "LOGIN"},
      {"starttls, plain only", "starttls", Transport::kStartTlsWhenOffered, "PLAIN", "PLAIN"},
      {"tls, all offered", "tls", Transport::kImplicitTls, "PLAIN,LOGIN,CRAM-MD5", "CRAM-MD5"},
      {"tls, plain and login", "tls", Transport::kImplicitTls, "PLAIN,LOGIN", "PLAIN"},
      {"tls, login only", "tls", Transport::kImplicitTls, "LOGIN", "LOGIN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpTestServer s(dir_.path() / c.name, ca_, options(c.mode, c.offered));
    const Error err = send(server(s, c.transport));
    ASSERT_FALSE(err) << err.text();
    const auto rec = s.Record();
    ASSERT_EQ(rec["auth"].size(), 1u);
    EXPECT_EQ(rec["auth"][0]["mechanism"], c.chosen);
    EXPECT_EQ(rec["auth"][0]["success"], true);
    EXPECT_EQ(rec["auth"][0]["tls"], true);
    ASSERT_EQ(rec["messages"].size(), 1u);
    EXPECT_EQ(rec["messages"][0]["tls"], true);
    EXPECT_EQ(rec["messages"][0]["mail_from"], kUser);
    EXPECT_EQ(rec["messages"][0]["rcpt_tos"], (nlohmann::json{"to@example.com", "cc@example.com"}));
    EXPECT_EQ(rec["messages"][0]["parsed"]["html"], "<p>hello</p>\r\n");  // the message's last line break
    EXPECT_EQ(rec["connections"], 1);
    for (const auto& g : rec["greetings"]) EXPECT_EQ(g["name"], "localhost");
    expectNoPasswordInClear(s);
  }
}

TEST_F(SmtpClientTest, StartTlsGreetsAgainAfterTheUpgrade) {
  SmtpTestServer s(dir_.path() / "s", ca_, options("starttls"));
  ASSERT_FALSE(send(server(s, Transport::kStartTlsWhenOffered)));
  const auto g = s.Record()["greetings"];
  // What the server announced before TLS could have been altered on the way, so the client has to
  // ask again over the encrypted connection.
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0]["command"], "EHLO");
  EXPECT_EQ(g[0]["tls"], false);
  EXPECT_EQ(g[1]["command"], "EHLO");
  EXPECT_EQ(g[1]["tls"], true);
}

TEST_F(SmtpClientTest, WithoutStartTlsNeverRevealsThePassword) {
  // PLAIN and LOGIN carry the password in recoverable form, so without TLS the send fails before
  // any login. CRAM-MD5 sends only a keyed digest and may go on, and a server that offers no login
  // gets the mail without one.
  struct Case {
    const char* name;
    const char* offered;
    bool delivered;
    const char* mechanism;  // "" when no login happens
  } cases[] = {
      {"plain and login offered", "PLAIN,LOGIN", false, ""},
      {"login offered", "LOGIN", false, ""},
      {"cram-md5 offered beside plain", "PLAIN,LOGIN,CRAM-MD5", true, "CRAM-MD5"},
      {"no auth offered", "", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpTestServer s(dir_.path() / c.name, ca_, options("plain", c.offered));
    const Error err = send(server(s, Transport::kStartTlsWhenOffered));
    EXPECT_EQ(!err, c.delivered) << err.text();
    const auto rec = s.Record();
    EXPECT_EQ(rec["messages"].size(), c.delivered ? 1u : 0u);
    if (*c.mechanism) {
      ASSERT_EQ(rec["auth"].size(), 1u);
      EXPECT_EQ(rec["auth"][0]["mechanism"], c.mechanism);
      EXPECT_EQ(rec["auth"][0]["tls"], false);
    } else {
      EXPECT_TRUE(rec["auth"].empty());
    }
    expectNoPasswordInClear(s);
    EXPECT_EQ(err.text().find(kPassword), std::string::npos);
  }
}

TEST_F(SmtpClientTest, RefusedEhloFallsBackToHelo) {
  // No login is offered, since a HELO reply has no list of extensions that could announce one.
  auto o = options("plain", "");
  o.refuse_ehlo = true;
  SmtpTestServer s(dir_.path() / "s", ca_, o);
  const Error err = send(server(s, Transport::kStartTlsWhenOffered));
  ASSERT_FALSE(err) << err.text();
  const auto rec = s.Record();
  bool helo = false;
  for (const auto& g : rec["greetings"]) helo = helo || (g["command"] == "HELO" && g["name"] == "localhost");
  EXPECT_TRUE(helo);
  EXPECT_EQ(rec["messages"].size(), 1u);
}

TEST_F(SmtpClientTest, WrongPasswordFails) {
  for (const char* mech : {"PLAIN", "LOGIN", "CRAM-MD5"}) {
    SCOPED_TRACE(mech);
    auto o = options("tls", mech);
    // Changes the server's side only; the client still sends kPassword. TLS from the start is what
    // lets it try PLAIN and LOGIN at all.
    o.password = "another-password";
    SmtpTestServer s(dir_.path() / mech, ca_, o);
    const Error err = send(server(s, Transport::kImplicitTls));
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text().find(kPassword), std::string::npos);
    const auto rec = s.Record();
    ASSERT_EQ(rec["auth"].size(), 1u);
    EXPECT_EQ(rec["auth"][0]["success"], false);
    EXPECT_TRUE(rec["messages"].empty());
  }
}

TEST_F(SmtpClientTest, UntrustedOrMismatchedCertificateFails) {
  // This root stays out of the bundle below, so its chain cannot be verified. The other authority
  // is in the bundle, but certifies mail.example.org while the client connects to localhost.
  const auto stranger = testsupport::MakeTestCa(dir_.path() / "stranger");
  const auto other_name = testsupport::MakeTestCa(dir_.path() / "other-name", {"mail.example.org"});
  struct Case {
    const char* name;
    const char* mode;
    Transport transport;
    const testsupport::TestCa* server_ca;
  } cases[] = {
      {"starttls, unknown root", "starttls", Transport::kStartTlsWhenOffered, &stranger},
      {"tls, unknown root", "tls", Transport::kImplicitTls, &stranger},
      {"starttls, other host name", "starttls", Transport::kStartTlsWhenOffered, &other_name},
      {"tls, other host name", "tls", Transport::kImplicitTls, &other_name},
  };
  // The client trusts both roots, so only the host name can fail in the last two cases.
  const std::string bundle = testsupport::ReadFile(ca_.ca_cert) + testsupport::ReadFile(other_name.ca_cert);
  testsupport::WriteFile(dir_.path() / "bundle.pem", bundle);
  setenv("SSL_CERT_FILE", (dir_.path() / "bundle.pem").c_str(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpTestServer s(dir_.path() / c.name, *c.server_ca, options(c.mode));
    const Error err = send(server(s, c.transport));
    EXPECT_TRUE(err);
    const auto rec = s.Record();
    EXPECT_TRUE(rec["auth"].empty());
    EXPECT_TRUE(rec["messages"].empty());
    // Implicit TLS fails in the handshake, before the server counts the connection.
    EXPECT_LE(rec["connections"], 1) << "no second, plain attempt after a failed upgrade";
    expectNoPasswordInClear(s);
  }
}

TEST_F(SmtpClientTest, StalledServerEndsAtTheDialogueLimit) {
  auto o = options("plain");
  o.stall = true;
  SmtpTestServer s(dir_.path() / "s", ca_, o);
  Server srv = server(s, Transport::kStartTlsWhenOffered);
  srv.dialogue_limit = std::chrono::milliseconds(1500);
  const Error err = send(srv);
  EXPECT_TRUE(err);
  // A timeout ends the send; the client does not try again on a second connection.
  EXPECT_EQ(s.Record()["connections"], 1);
}

TEST_F(SmtpClientTest, ConnectLimitCoversTheTcpConnectionOnlyNotTheGreeting) {
  TcpFaultServer late(TcpFaultServer::Smtp(std::chrono::milliseconds(700)));
  Server srv;
  srv.host = late.address();
  srv.transport = Transport::kStartTlsWhenOffered;  // no STARTTLS offered: a second, plain connection
  // 200 ms is shorter than the greeting's 700 ms delay, yet the send succeeds: the connection
  // itself is up early, and the wait for the greeting counts against the 10 seconds. The second
  // send fails because its 400 ms for the dialogue are fewer than 700.
  srv.connect_limit = std::chrono::milliseconds(200);
  srv.dialogue_limit = std::chrono::seconds(10);
  const Error err = send(srv);
  EXPECT_FALSE(err) << err.text();

  srv.dialogue_limit = std::chrono::milliseconds(400);  // the dialogue's own limit still holds
  EXPECT_TRUE(send(srv));
}

TEST_F(SmtpClientTest, FailingServersFailTheSendWithinItsLimit) {
  // The trickled greeting has no line break and keeps bytes coming, so a limit on idle time alone
  // would not end it; the limit on the whole dialogue does.
  struct Case {
    const char* name;
    TcpFaultServer::Script script;
    const char* said;  // in the error text
  } cases[] = {
      {"reset after the greeting",
       [](int fd) {
         TcpFaultServer::Send(fd, "220 x ESMTP\r\n");
         TcpFaultServer::ReadUntil(fd, "\r\n");
         TcpFaultServer::Reset(fd);
       },
       "smtp:"},
      {"trickled greeting",
       [](int fd) { TcpFaultServer::Trickle(fd, "220 " + std::string(5000, 'x'), std::chrono::milliseconds(20)); },
       "Timeout"},
      {"sender refused", TcpFaultServer::Smtp(std::chrono::milliseconds(0), "554 no thanks"), "smtp:"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TcpFaultServer bad(c.script);
    Server srv;
    srv.host = bad.address();
    srv.transport = Transport::kStartTlsWhenOffered;
    srv.dialogue_limit = std::chrono::milliseconds(800);
    const auto start = std::chrono::steady_clock::now();
    const Error err = send(srv);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    ASSERT_TRUE(err);
    EXPECT_NE(err.text().find(c.said), std::string::npos) << err.text();
  }
}

TEST_F(SmtpClientTest, ARefusalNamesItsStageAndCarriesTheServersReply) {
  const std::string hostile = "554 5.7.1 \xFF\xC0 " + std::string(6000, 'x');
  // A reply of several lines is joined: the code is kept once, the hyphen of the first line goes,
  // and the texts are separated by a blank, so "451-4.3.0 try again" and "451 4.3.0 later" become
  // "451 4.3.0 try again 4.3.0 later".
  struct Case {
    const char* name;
    const char* stage;
    std::string reply;
    std::string expected;  // how the error text ends, after the library's word for the failure
  } cases[] = {
      {"end of data", "data", "554 5.7.1 Message refused: looks like spam",
       "refused at end of DATA: 554 5.7.1 Message refused: looks like spam"},
      {"recipient", "rcpt", "550 5.1.1 <to@example.com>: mailbox unavailable",
       "refused at RCPT TO: 550 5.1.1 <to@example.com>: mailbox unavailable"},
      {"sender", "mail", "553 5.7.1 sender not allowed", "refused at MAIL FROM: 553 5.7.1 sender not allowed"},
      {"multi-line reply", "data", "451-4.3.0 try again\r\n451 4.3.0 later",
       "refused at end of DATA: 451 4.3.0 try again 4.3.0 later"},
      // A peer's text: made valid UTF-8 and cut to the bound.
      {"hostile reply", "data", hostile,
       "refused at end of DATA: " + PeerText("554 5.7.1 \xFF\xC0 " + std::string(6000, 'x'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = options("tls");
    // Selects the step at which the server refuses. With "data" the refusal comes after the
    // message has been sent, which is why the error says end of DATA.
    o.refuse = c.stage;
    o.refusal = c.reply;
    SmtpTestServer s(dir_.path() / c.name, ca_, o);
    const Error err = send(server(s, Transport::kImplicitTls));
    ASSERT_TRUE(err);
    EXPECT_TRUE(err.text().starts_with("smtp: ")) << err.text();
    EXPECT_TRUE(err.text().ends_with(": " + c.expected)) << err.text().substr(0, 300);
    EXPECT_LE(err.text().size(), c.expected.size() + 60);
    EXPECT_EQ(ValidUtf8(err.text()), err.text());
    const auto rec = s.Record();
    ASSERT_EQ(rec["refused"].size(), 1u);
    EXPECT_EQ(rec["refused"][0]["stage"], c.stage);
    EXPECT_TRUE(rec["messages"].empty());
  }
}

TEST_F(SmtpClientTest, NoLineOfAnAttachmentMailPasses76) {
  // 3000 bytes fill 52 lines of exactly 76 characters and leave 36 bytes for a shorter one, so the
  // bound is reached and not just approached.
  testsupport::WriteFile(dir_.path() / "book.xlsx", std::string(3000, 'b'));
  SmtpTestServer s(dir_.path() / "s", ca_, options("tls"));
  const char* names[] = {"潜在客户回访记录.xlsx", "用户访问次数.xlsx", "研报阅读统计报表.xlsx", "用户权限统计.xlsx",
                         "二〇二一年三月潜在客户回访记录汇总表.xlsx"};
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    MailMessage m{kUser,
                  {"to@example.com"},
                  "潜在客户回访记录 AbCd1234",
                  "<p>见附件</p>",
                  Attachment{dir_.path() / "book.xlsx", names[i]}};
    auto stream = ComposeMessage(m, Now(), NewBoundary());
    ASSERT_FALSE(stream.err) << stream.err.text();
    const Error err = Send(server(s, Transport::kImplicitTls), {kUser, {"to@example.com"}}, *stream.value);
    ASSERT_FALSE(err) << err.text();
    const auto rec = s.Record();
    // One server takes all five mails, so its record grows by one per pass and the newest message
    // is at index i.
    ASSERT_EQ(rec["messages"].size(), i + 1);
    const auto& msg = rec["messages"][i];
    const std::string raw = testsupport::DecodeBase64(msg["raw"].get<std::string>());
    std::size_t start = 0;
    for (std::size_t end; (end = raw.find("\r\n", start)) != std::string::npos; start = end + 2) {
      EXPECT_LE(end - start, 76u) << raw.substr(start, end - start);
    }
    // The reader still finds the name in both places, and the media type.
    const auto& parsed = msg["parsed"];
    EXPECT_TRUE(parsed["defects"].empty()) << parsed["defects"];
    ASSERT_EQ(parsed["attachments"].size(), 1u);
    EXPECT_EQ(parsed["attachments"][0]["filename"], names[i]);
    EXPECT_EQ(parsed["attachments"][0]["name"], names[i]);
    EXPECT_EQ(parsed["attachments"][0]["content_type"],
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  }
}

TEST_F(SmtpClientTest, ClosedPortAndBadHostSettingFail) {
  Server srv;
  srv.transport = Transport::kImplicitTls;
  // First an address where the connection is refused, then malformed settings. 99999 is above the
  // highest port, 65535, and "localhost:" fails for its empty port instead of falling back to the
  // 465 in srv.port.
  for (const char* host : {"127.0.0.1:1", "", "bad host", "localhost:99999", "localhost:", "mail/x"}) {
    SCOPED_TRACE(host);
    srv.host = host;
    srv.port = 465;
    EXPECT_TRUE(send(srv));
  }
}

TEST_F(SmtpClientTest, UnreadableAttachmentFailsTheSend) {
  SmtpTestServer s(dir_.path() / "s", ca_, options("tls"));
  // A folder opens but cannot be read, so the failure happens while the message is transmitted.
  MailMessage m{kUser, {"to@example.com"}, "subject", "<p>x</p>", Attachment{dir_.path(), "report.xlsx"}};
  auto stream = ComposeMessage(m, Now(), NewBoundary());
  // Composing opens the attachment but does not read it, so no error appears until Send pulls the
  // stream.
  ASSERT_FALSE(stream.err) << stream.err.text();
  const Error err = Send(server(s, Transport::kImplicitTls), {kUser, {"to@example.com"}}, *stream.value);
  ASSERT_TRUE(err);
  EXPECT_NE(err.text().find("read attachment"), std::string::npos) << err.text();
  // The server must not have accepted a message cut off where reading failed, so the client cannot
  // simply finish DATA at that point.
  EXPECT_TRUE(s.Record()["messages"].empty());
}

}  // namespace
}  // namespace platform::smtp
