#include "platform/httpserver/http_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

namespace platform::httpserver {
namespace {

namespace fs = std::filesystem;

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
    fs::create_symlink(root / "secret.txt", root / "swagger" / "out");
    fs::create_symlink("..", root / "swagger" / "up");
    fs::create_symlink("sub/api.json", root / "swagger" / "inside");
    folder_ = root / "swagger";
  }

  void Serve(bool mount) {
    if (mount) server_.MountStaticFolder("/swagger", folder_);
    auto bound = server_.Bind("127.0.0.1", 0);
    ASSERT_FALSE(bound.err) << bound.err.text();
    port_ = bound.value;
    thread_ = std::thread([this] { run_error_ = server_.Run(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  }

  void TearDown() override {
    server_.Stop();
    if (thread_.joinable()) thread_.join();
  }

  // The path goes out as written: no client-side clean-up of "..".
  httplib::Result Get(const std::string& path) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      auto res = client_->Get(path);
      if (res) return res;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the server may not accept yet
    }
    return client_->Get(path);
  }

  testsupport::TempDir tmp_{"orvane-static"};
  fs::path folder_;
  Server server_;
  int port_ = 0;
  std::thread thread_;
  Error run_error_;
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
    EXPECT_NE(res->body.find("<a href=\"/swagger/a%20b%26%3Cc%3E.txt\">a b&amp;&lt;c&gt;.txt</a>"),
              std::string::npos);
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
