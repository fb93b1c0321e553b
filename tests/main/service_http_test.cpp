// The service binary's HTTP server under load from outside: in dev mode, a hundred connections that
// hold on, and requests whose heads are too large, leave it serving the documentation folder.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/process.h"
#include "support/raw_http_client.h"
#include "support/service_config.h"

namespace {

TEST(ServiceHttpTest, KeepsServingUnderIdleConnectionsAndOversizedHeads) {
  testsupport::ScratchDatabase db("svchttp");
  testsupport::TempDir dir("orvane-service-http");
  testsupport::WriteFile(dir.path() / "swagger" / "index.html", "<html>docs</html>");
  testsupport::WriteServiceConfig(dir.path(), "dev", 0, testsupport::ServiceDatabaseLines(db));
  testsupport::ChildProcess child({ORVANE_SERVICE_BINARY}, dir.path(), {"TZ=Asia/Shanghai"});
  const int port = testsupport::ServicePort(child);
  ASSERT_NE(port, 0) << child.Out() << child.Err();

  std::vector<testsupport::RawHttpClient> idle;
  for (int i = 0; i < 100; ++i) idle.emplace_back("127.0.0.2", port);
  std::vector<testsupport::RawHttpClient> oversized;
  for (int i = 0; i < 6; ++i) {
    oversized.emplace_back("127.0.0.3", port);
    (void)oversized.back().Send("GET /swagger/index.html HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(1 << 20, 'b'),
                                std::chrono::milliseconds(500));  // refused part-way: that is the point
  }
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(2);
  client.set_read_timeout(2);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto res = client.Get("/swagger/index.html");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "<html>docs</html>");
  }
  for (auto& o : oversized) EXPECT_TRUE(o.ClosedWithin(std::chrono::seconds(2)));
  EXPECT_TRUE(child.Running());
}

}  // namespace
