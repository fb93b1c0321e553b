/*
 * Runs the HTTP client's two ways of making an exchange, shared and fresh, against servers inside
 * the test process. TestHttpServer gives well-formed answers, RawHttpServer sends fixed bytes, and
 * TcpFaultServer runs a script on the socket to fail part way. Each test sends a Request and reads
 * the Response: err tells whether the exchange failed, arrived whether a response had begun, so
 * both can be true for a body that breaks off. Time and body limits are set through free functions
 * and put back after each test.
 */
#include "platform/httpclient/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "support/http_raw_server.h"
#include "support/http_test_ca.h"
#include "support/http_test_server.h"
#include "support/process.h"
#include "support/tcp_fault_server.h"

namespace platform::httpclient {
namespace {

using testsupport::RawHttpServer;
using testsupport::TcpFaultServer;
using testsupport::TestHttpServer;

// The certificates are made once for the whole suite and shared by its tests, while the limits are
// restored after each one.
class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A proxy named in the environment would come between the client and the local servers, so
    // these variables are cleared before the first request.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    dir_ = new testsupport::TempDir("orvane-httpclient");
    // The order matters: the folder must exist before the certificates are written into it, and
    // they must exist before their authority can be trusted.
    certs_ = testsupport::MakeTestCertificates(dir_->path());
    testsupport::TrustTestCa(certs_);
  }
  static void TearDownTestSuite() { delete dir_; }
  void TearDown() override {
    // The limits outlive the test that sets them. Without this reset, a limit of 300 ms or one
    // mebibyte would carry over into whichever test runs next.
    SetTimeLimits(TimeLimits{});
    SetBodyLimit(kDefaultBodyLimit);
  }

  static Request get(const std::string& url) { return Request{"GET", url, "", {}}; }

  // A pointer, so that the folder is made in SetUpTestSuite and removed in TearDownTestSuite
  // rather than during static initialisation and exit.
  static testsupport::TempDir* dir_;
  static testsupport::TestCertificates certs_;
};
testsupport::TempDir* HttpClientTest::dir_ = nullptr;
testsupport::TestCertificates HttpClientTest::certs_;

TEST_F(HttpClientTest, PostSendsBodyAndHeadersAsGivenWithoutExpectOrUserAgent) {
  RawHttpServer server(RawHttpServer::Reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
  std::string body(5000, 'x');  // large enough that a client might otherwise wait for "100 Continue"
  Response r = FreshExchange(Request{"POST", server.url() + "/a/b?c=1", body, {"Content-Type: text/plain"}});
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_TRUE(r.arrived);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "ok");
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string wire = server.requests()[0];
  EXPECT_TRUE(wire.starts_with("POST /a/b?c=1 HTTP/1.1\r\n")) << wire;
  EXPECT_NE(wire.find("\r\nContent-Type: text/plain\r\n"), std::string::npos) << wire;
  EXPECT_NE(wire.find("\r\nContent-Length: 5000\r\n"), std::string::npos) << wire;
  EXPECT_EQ(wire.find("Expect:"), std::string::npos) << wire;
  EXPECT_EQ(wire.find("User-Agent:"), std::string::npos) << wire;
  // A fresh exchange does not ask for compression, unlike the shared one in the next test.
  EXPECT_EQ(wire.find("Accept-Encoding:"), std::string::npos) << wire;
  EXPECT_TRUE(wire.ends_with("\r\n\r\n" + body));
}

TEST_F(HttpClientTest, SharedClientAsksForGzipAndDecodesIt) {
  TestHttpServer server(TestHttpServer::Answer(200, "application/json", std::string(2000, 'a')));
  Response r = SharedExchange(get(server.url() + "/x"));
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.body, std::string(2000, 'a'));
  ASSERT_EQ(server.requests().size(), 1u);
  // The body check alone would also pass for an uncompressed answer, so the request header is
  // looked at too.
  EXPECT_NE(server.requests()[0].header("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST_F(HttpClientTest, ErrorStatusIsAResponseLikeAnyOther) {
  TestHttpServer server(TestHttpServer::Answer(500, "text/html", "<html>boom</html>"));
  Response r = SharedExchange(get(server.url() + "/"));
  // err is for exchanges that failed, not for statuses: callers have to look at status themselves
  // to notice a 500.
  EXPECT_FALSE(r.err) << r.err.text();
  EXPECT_TRUE(r.arrived);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "<html>boom</html>");
}

TEST_F(HttpClientTest, SharedClientReusesItsConnectionFreshClientDoesNot) {
  TestHttpServer server(TestHttpServer::Answer(200, "text/plain", "ok"));
  // The server has to hold connections open, or the shared client would have nothing to reuse.
  server.KeepAlive();
  for (int i = 0; i < 2; ++i) ASSERT_FALSE(SharedExchange(get(server.url() + "/s")).err);
  for (int i = 0; i < 2; ++i) ASSERT_FALSE(FreshExchange(get(server.url() + "/f")).err);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  // The client's port identifies its TCP connection: the same port in requests 0 and 1 means one
  // connection, while requests 2 and 3 each came over a new one.
  EXPECT_EQ(seen[0].remote_port, seen[1].remote_port);
  EXPECT_NE(seen[2].remote_port, seen[3].remote_port);
  EXPECT_NE(seen[1].remote_port, seen[2].remote_port);
}

TEST_F(HttpClientTest, SharedClientServesManyThreadsAtOnce) {
  TestHttpServer server(
      [](const httplib::Request& req, httplib::Response& res) { res.set_content("echo " + req.body, "text/plain"); });
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so no lock is needed, and the counts are read only
  // after the joins.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        std::string body = std::to_string(t) + "-" + std::to_string(i);
        Response r = SharedExchange(Request{"POST", server.url() + "/c", body, {"Content-Type: text/plain"}});
        // Every body is unique, such as "3-7", so an answer handed to the wrong thread shows up as
        // a mismatch.
        if (r.err || r.body != "echo " + body) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  EXPECT_EQ(server.requests().size(), 80u);
}

TEST_F(HttpClientTest, HttpsWithCertificateFromTrustedAuthority) {
  TestHttpServer server(TestHttpServer::Answer(200, "text/plain", "secure"), certs_.server_cert, certs_.server_key);
  for (auto* exchange : {&SharedExchange, &FreshExchange}) {
    Response r = exchange(get(server.url() + "/"));
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.body, "secure");
  }
}

TEST_F(HttpClientTest, SelfSignedCertificateIsRefusedBeforeAnythingIsSent) {
  TestHttpServer server(TestHttpServer::Answer(200, "text/plain", "never"), certs_.self_signed_cert,
                        certs_.self_signed_key);
  for (auto* exchange : {&SharedExchange, &FreshExchange}) {
    Response r = exchange(Request{"POST", server.url() + "/", "a=1", {"Content-Type: text/plain"}});
    EXPECT_TRUE(r.err);
    EXPECT_FALSE(r.arrived);
    EXPECT_TRUE(r.body.empty());
    EXPECT_NE(r.err.text().find("certificate"), std::string::npos) << r.err.text();
  }
  // The handshake fails before the POST is written, so neither client lets the server see the body
  // "a=1".
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, TransportFailuresGiveNoBody) {
  // The server is destroyed at the end of the inner block, which leaves a port number that was
  // just in use and now has no listener, so connecting is refused.
  int closed_port;
  {
    RawHttpServer gone(RawHttpServer::Reply(""));
    closed_port = gone.port();
  }
  struct Case {
    const char* name;
    std::string url;
  } cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(closed_port) + "/"},
      {"malformed", "http://[::1/x"},
      {"other scheme", "file:///etc/hostname"},
      {"empty", ""},
  };
  // The malformed URL lacks the closing bracket of its IPv6 address. The file URL must be refused,
  // or a URL could be used to read local files.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Response r = SharedExchange(get(c.url));
    EXPECT_TRUE(r.err);
    EXPECT_FALSE(r.arrived);
    EXPECT_TRUE(r.body.empty());
    EXPECT_FALSE(r.err.text().empty());
  }
}

TEST_F(HttpClientTest, SilentServerRunsIntoTheTimeLimit) {
  // Short limits keep the test quick, since the server never answers and both exchanges have to
  // wait until time runs out.
  SetTimeLimits({std::chrono::milliseconds(2000), std::chrono::milliseconds(300)});
  RawHttpServer server(RawHttpServer::NeverAnswer());
  for (auto* exchange : {&SharedExchange, &FreshExchange}) {
    Response r = exchange(get(server.url() + "/"));
    EXPECT_TRUE(r.err);
    EXPECT_FALSE(r.arrived);
    EXPECT_NE(r.err.text().find("Timeout"), std::string::npos) << r.err.text();
  }
}

TEST_F(HttpClientTest, BodyCutOffPartWayGivesWhatWasReadAndAReadError) {
  // The first case promises 100 bytes and sends 12. The second sends a whole chunk of 5 bytes,
  // then announces hexadecimal 20, that is 32 bytes, and stops after 3, so "hello" and "wor" make
  // up the partial body.
  struct Case {
    const char* name;
    std::string answer;
    std::string partial;
  } cases[] = {
      {"content-length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"code\":\"1\",", "{\"code\":\"1\","},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n20\r\nwor", "hellowor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server(RawHttpServer::Reply(c.answer));
    Response r = SharedExchange(get(server.url() + "/"));
    // The status line came through, so arrived is true although the exchange failed. A caller that
    // checks only arrived would take the partial body for a whole one.
    EXPECT_TRUE(r.arrived);
    EXPECT_TRUE(r.err);
    EXPECT_EQ(r.body, c.partial);
  }
}

TEST_F(HttpClientTest, BodyEndingWithTheConnectionIsWhole) {
  RawHttpServer server(RawHttpServer::Reply("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nall of it"));
  // With neither a Content-Length nor chunked encoding, the close of the connection marks the end
  // of the body, so here it is no error.
  Response r = SharedExchange(get(server.url() + "/"));
  EXPECT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.body, "all of it");
}

TEST_F(HttpClientTest, InterimResponseIsNotTheResponse) {
  RawHttpServer server(
      RawHttpServer::Reply("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"));
  Response r = FreshExchange(Request{"POST", server.url() + "/", "x", {"Content-Type: text/plain"}});
  EXPECT_FALSE(r.err) << r.err.text();
  // The 100 is skipped and the status is taken from the final response that follows it.
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "nope");
}

TEST_F(HttpClientTest, RedirectIsReturnedNotFollowed) {
  RawHttpServer server(RawHttpServer::Reply(
      "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/elsewhere\r\nContent-Length: 5\r\n\r\nmoved"));
  // The Location points to a port where no server of this test listens, so following it would not
  // give the 302 and the body "moved" checked below.
  Response r = SharedExchange(get(server.url() + "/"));
  EXPECT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.body, "moved");
}

// Outside services that fail mid-way: each call ends within its limit, with a clear error, and
// never hands back more than the body limit.
TEST_F(HttpClientTest, FailingServicesEndWithinTheLimitWithAClearError) {
  SetTimeLimits({std::chrono::milliseconds(1000), std::chrono::milliseconds(600)});
  // 1 << 20 is 1048576, the number expected in the error text below. The promised 5000000 bytes
  // are well above it.
  SetBodyLimit(1 << 20);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n\r\n";
  struct Case {
    const char* name;
    // The script plays the server's side of one connection. Each one first reads up to the blank
    // line that ends the request headers, so the failure comes after the request was sent.
    TcpFaultServer::Script script;
    bool arrived;
    const char* said;
  } cases[] = {
      {"reset before the answer",
       [](int fd) {
         TcpFaultServer::ReadUntil(fd, "\r\n\r\n");
         TcpFaultServer::Reset(fd);
       },
       false, "Recv failure"},
      {"body trickling past the limit",
       [&](int fd) {
         TcpFaultServer::ReadUntil(fd, "\r\n\r\n");
         TcpFaultServer::Send(fd, head);
         // Data keeps coming at short intervals, so a limit on silence alone would not end this
         // call; the limit has to cover the whole exchange.
         TcpFaultServer::Trickle(fd, std::string(1000, 'x'), std::chrono::milliseconds(20));
       },
       true, "Timeout"},
      {"body larger than the limit",
       [&](int fd) {
         TcpFaultServer::ReadUntil(fd, "\r\n\r\n");
         TcpFaultServer::Send(fd, head + std::string(5000000, 'x'));
       },
       true, "larger than 1048576 bytes"},
  };
  for (auto& c : cases) {
    for (auto* exchange : {&SharedExchange, &FreshExchange}) {
      SCOPED_TRACE(std::string(c.name) + (exchange == &SharedExchange ? " (shared)" : " (fresh)"));
      // Each exchange gets a server of its own, so a connection broken by one run plays no part in
      // the next.
      TcpFaultServer server(c.script);
      const auto start = std::chrono::steady_clock::now();
      Response r = exchange(get(server.url() + "/"));
      // Two seconds lie above both limits set here, 1000 ms and 600 ms, and leave room for a slow
      // machine.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
      ASSERT_TRUE(r.err);
      EXPECT_EQ(r.arrived, c.arrived);
      // The part already read may be handed back with the error, but it must not exceed the body
      // limit.
      EXPECT_LE(r.body.size(), 1u << 20);
      EXPECT_NE(r.err.text().find(c.said), std::string::npos) << r.err.text();
    }
  }
}

}  // namespace
}  // namespace platform::httpclient
