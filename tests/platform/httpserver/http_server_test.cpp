#include "platform/httpserver/http_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/raw_http_client.h"

namespace platform::httpserver {
namespace {

namespace fs = std::filesystem;

// A server on a loopback port, serving on a thread of its own until the object goes.
class RunningServer {
 public:
  explicit RunningServer(Limits limits = {}) : server_(limits) {}
  ~RunningServer() {
    server_.Stop();
    if (thread_.joinable()) thread_.join();
  }
  Server& server() { return server_; }

  int Start() {
    auto bound = server_.Bind("127.0.0.1", 0);
    EXPECT_FALSE(bound.err) << bound.err.text();
    thread_ = std::thread([this] { EXPECT_FALSE(server_.Run()); });
    return bound.value;
  }

 private:
  Server server_;
  std::thread thread_;
};

// A folder "swagger" beside a file that must never be served, with symlinks that lead out of it.
class StaticFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path root = tmp_.path();
    testsupport::WriteFile(root / "secret.txt", "SECRET");
    testsupport::WriteFile(root / "swaggerx" / "other.txt", "OTHER");
    testsupport::WriteFile(root / "swagger" / "index.html", "<html>docs</html>");
    testsupport::WriteFile(root / "swagger" / "sub" / "api.json", "{\"openapi\":\"3.0\"}");
    testsupport::WriteFile(root / "swagger" / "a b&<c>.txt", "odd name");
    testsupport::WriteFile(root / "swagger" / "ui.CSS", "body{}");
    testsupport::WriteFile(root / "swagger" / "feed.xml", "<feed/>");
    fs::create_symlink(root / "secret.txt", root / "swagger" / "out");
    fs::create_symlink("..", root / "swagger" / "up");
    fs::create_symlink("sub/api.json", root / "swagger" / "inside");
    folder_ = root / "swagger";
  }

  void Serve(bool mount) {
    if (mount) running_.server().MountStaticFolder("/swagger", folder_);
    port_ = running_.Start();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_read_timeout(2);
  }

  // The path goes out as written: no client-side clean-up of "..".
  httplib::Result Get(const std::string& path) { return client_->Get(path); }

  testsupport::TempDir tmp_{"orvane-static"};
  fs::path folder_;
  RunningServer running_;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(StaticFolderTest, ServesFilesWithTheirTypes) {
  Serve(true);
  struct Case {
    const char* path;
    const char* body;
    const char* type;
  };
  const std::vector<Case> cases = {
      {"/swagger/index.html", "<html>docs</html>", "text/html; charset=utf-8"},
      {"/swagger/sub/api.json", "{\"openapi\":\"3.0\"}", "application/json; charset=utf-8"},
      {"/swagger//sub/./api.json", "{\"openapi\":\"3.0\"}", "application/json; charset=utf-8"},
      {"/swagger/inside", "{\"openapi\":\"3.0\"}", "application/json; charset=utf-8"},
      {"/swagger/a%20b%26%3Cc%3E.txt", "odd name", "text/plain; charset=utf-8"},
      {"/swagger/ui.CSS", "body{}", "text/css; charset=utf-8"},
      {"/swagger/feed.xml", "<feed/>", "application/xml; charset=utf-8"},
      {"/swagger/index.html?v=2", "<html>docs</html>", "text/html; charset=utf-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = Get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, c.body);
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
  }
}

TEST_F(StaticFolderTest, ListsDirectories) {
  Serve(true);
  for (const char* path : {"/swagger", "/swagger/"}) {
    SCOPED_TRACE(path);
    auto res = Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(res->body.find("<a href=\"/swagger/index.html\">index.html</a>"), std::string::npos) << res->body;
    EXPECT_NE(res->body.find("<a href=\"/swagger/sub/\">sub/</a>"), std::string::npos);
    EXPECT_NE(res->body.find("<a href=\"/swagger/inside\">inside</a>"), std::string::npos);
    // Names are escaped for HTML and encoded in links.
    EXPECT_NE(res->body.find("<a href=\"/swagger/a%20b%26%3Cc%3E.txt\">a b&amp;&lt;c&gt;.txt</a>"), std::string::npos);
    // Symlinks that lead out of the folder are not offered.
    EXPECT_EQ(res->body.find("\"/swagger/out\""), std::string::npos);
    EXPECT_EQ(res->body.find("\"/swagger/up/\""), std::string::npos);
  }
  auto sub = Get("/swagger/sub");
  ASSERT_TRUE(sub);
  EXPECT_NE(sub->body.find("<a href=\"/swagger/sub/api.json\">api.json</a>"), std::string::npos);
}

TEST_F(StaticFolderTest, NothingOutsideTheFolderIsReached) {
  Serve(true);
  const std::vector<std::string> paths = {
      "/swagger/../secret.txt",
      "/swagger/sub/../../secret.txt",
      "/swagger/%2e%2e/secret.txt",
      "/swagger/%2E%2E/secret.txt",
      "/swagger/..%2fsecret.txt",
      "/swagger/sub/%2e%2e%2f%2e%2e%2fsecret.txt",
      "/swagger/%2e%2e%5csecret.txt",
      "/swagger/out",
      "/swagger/up/secret.txt",
      "/swagger/up/",
      "/swagger/..",
      "/swagger/%00",
      "/swaggerx/other.txt",
      "/swagger/missing.txt",
      "/secret.txt",
      "/",
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p);
    auto res = Get(p);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(res->body.find("SECRET"), std::string::npos);
    EXPECT_EQ(res->body.find("OTHER"), std::string::npos);
  }
}

TEST_F(StaticFolderTest, ARawRequestWithDotDotIsRefused) {
  // Sent byte for byte over a socket, so that no client library tidies the path.
  Serve(true);
  ASSERT_TRUE(Get("/swagger/index.html"));
  httplib::Client raw("127.0.0.1", port_);
  httplib::Request req;
  req.method = "GET";
  req.path = "/swagger/../../../../../../../../etc/passwd";
  auto res = raw.send(req);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(res->body.find("root:"), std::string::npos);
}

TEST_F(StaticFolderTest, WithoutTheMountNothingIsServed) {
  Serve(false);
  for (const char* path : {"/swagger", "/swagger/", "/swagger/index.html"}) {
    SCOPED_TRACE(path);
    auto res = Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
  }
}

// Five million short header lines once took the process to gigabytes: the server must give up on
// such a request long before its end, and go on serving.
TEST_F(StaticFolderTest, AFloodOfHeaderLinesIsRefusedEarly) {
  Serve(true);
  std::string chunk;
  for (int i = 0; i < 4096; ++i) chunk += "X-Flood: 1\r\n";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    testsupport::RawHttpClient flood("127.0.0.1", port_);
    ASSERT_TRUE(flood.connected());
    ASSERT_TRUE(flood.Send("GET /swagger/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    // What was sent includes what the loopback's socket buffers hold, a few megabytes at most.
    constexpr size_t kFlood = 32u << 20;
    size_t sent = 0;
    while (sent < kFlood && !flood.Readable() && flood.Send(chunk)) sent += chunk.size();
    EXPECT_LT(sent, kFlood);
    const std::string answer = flood.ReadUntilClosed(std::chrono::seconds(2));
    EXPECT_TRUE(flood.closed());
    EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 431", 0) == 0) << answer.substr(0, 80);
    auto res = Get("/swagger/index.html");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
}

// Request heads just past the per-connection memory, sent whole: answered 431 (or dropped, when the
// unread rest makes the close a reset), and the next client is served.
TEST_F(StaticFolderTest, OversizedHeadersAreRefused) {
  Serve(true);
  struct Case {
    const char* name;
    std::string headers;
  };
  std::string short_lines;
  for (int i = 0; i < 5000; ++i) short_lines += "X-" + std::to_string(i) + ": 1\r\n";
  const std::vector<Case> cases = {
      {"one long line", "X-Long: " + std::string(64 * 1024, 'a') + "\r\n"},
      {"many short lines", short_lines},
      {"a long path", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::RawHttpClient raw("127.0.0.1", port_);
    const std::string path = c.headers.empty() ? "/swagger/" + std::string(64 * 1024, 'p') : "/swagger/index.html";
    (void)raw.Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.headers + "\r\n");  // may be cut short
    const std::string answer = raw.ReadUntilClosed(std::chrono::seconds(2));
    EXPECT_TRUE(raw.closed());
    EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 431", 0) == 0 || answer.rfind("HTTP/1.1 414", 0) == 0)
        << answer.substr(0, 80);
    auto res = Get("/swagger/index.html");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
}

// Trickles one byte to each connection every 50 ms until it goes.
class Trickler {
 public:
  explicit Trickler(std::vector<testsupport::RawHttpClient>& clients)
      : thread_([this, &clients] {
          const std::string request = "GET /swagger/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
          for (size_t i = 0; !done_; ++i) {
            const char byte = i < request.size() ? request[i] : 'a';
            // A connection already cut fails its send; the others go on.
            for (auto& c : clients) (void)c.Send(std::string_view(&byte, 1), std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }) {}
  ~Trickler() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// A hundred connections from one address that say nothing or trickle a byte now and then must not
// keep another client waiting.
TEST_F(StaticFolderTest, IdleAndTricklingConnectionsDoNotStopServing) {
  Serve(true);
  std::vector<testsupport::RawHttpClient> idle, trickling;
  for (int i = 0; i < 50; ++i) idle.emplace_back("127.0.0.2", port_);
  for (int i = 0; i < 50; ++i) trickling.emplace_back("127.0.0.2", port_);
  Trickler trickler(trickling);
  httplib::Client other("127.0.0.1", port_);
  other.set_connection_timeout(2);
  other.set_read_timeout(2);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    auto res = other.Get("/swagger/index.html");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Connections beyond the count per address, and beyond the count in all, are dropped at once.
TEST(HttpServerLimitsTest, ConnectionsBeyondTheCountsAreDropped) {
  RunningServer running(Limits{.connections = 4, .connections_per_address = 2});
  const int port = running.Start();
  std::vector<testsupport::RawHttpClient> held;
  for (const char* from : {"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3"}) held.emplace_back(from, port);
  for (auto& h : held) EXPECT_FALSE(h.ClosedWithin(std::chrono::milliseconds(50)));
  for (const char* from : {"127.0.0.2", "127.0.0.4"}) {
    SCOPED_TRACE(from);
    testsupport::RawHttpClient extra(from, port);
    EXPECT_TRUE(extra.ClosedWithin(std::chrono::seconds(2)));
  }
}

// A connection holds its place only for the time a request may take: silent, trickling, or idle
// after an answer, it is cut; the trickler never goes quiet, so nothing but that time can cut it.
TEST(HttpServerLimitsTest, ConnectionsThatTakeTooLongAreCut) {
  RunningServer running(Limits{.request_time = std::chrono::milliseconds(300)});
  running.server().HandleGet("/ping",
                             [] { return RouteAnswer{.status = 200, .content_type = "text/plain", .body = "pong"}; });
  const int port = running.Start();
  std::vector<testsupport::RawHttpClient> silent, trickling, answered;
  silent.emplace_back("127.0.0.1", port);
  trickling.emplace_back("127.0.0.1", port);
  answered.emplace_back("127.0.0.1", port);
  ASSERT_TRUE(answered[0].Send("GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  Trickler trickler(trickling);
  const auto start = std::chrono::steady_clock::now();
  const std::string reply = answered[0].ReadUntilClosed(std::chrono::seconds(3));
  EXPECT_NE(reply.find("\r\n\r\npong"), std::string::npos) << reply;
  for (auto* group : {&silent, &trickling, &answered}) EXPECT_TRUE((*group)[0].ClosedWithin(std::chrono::seconds(3)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(HttpServerTest, BindingATakenPortIsAnErrorNamingTheAddress) {
  Server first;
  auto bound = first.Bind("127.0.0.1", 0);
  ASSERT_FALSE(bound.err);
  Server second;
  auto again = second.Bind("127.0.0.1", bound.value);
  ASSERT_TRUE(again.err);
  EXPECT_EQ(again.err.text().rfind("HTTP server cannot listen on 127.0.0.1:" + std::to_string(bound.value), 0), 0u)
      << again.err.text();
}

}  // namespace
}  // namespace platform::httpserver
