#include <gtest/gtest.h>

#include <string>

#include "support/http_test_server.h"
#include "support/process.h"

namespace {

TEST(SharedExchangeExitTest, TheConnectionCacheOutlivesMain) {
  // Requests of detached runs may still be under way while the process exits.
  testsupport::TestHttpServer server(testsupport::TestHttpServer::Answer(200, "text/plain", "pong"));
  server.KeepAlive();
  const auto r = testsupport::RunProcess(
      {std::string(ORVANE_TEST_PROGRAM_DIR) + "/shared_exchange_after_exit_prog", server.url() + "/ping"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "200 pong \n200 pong \n");
  // The second request went over the connection the first one left in the cache.
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].remote_port, seen[1].remote_port);
}

}  // namespace
