// A database restart under a pool with idle connections and prepared statements: the next statement
// succeeds. Runs against a private server, so the shared test server is never disturbed.
#include <gtest/gtest.h>

#include <thread>

#include "platform/mysql/pool.h"
#include "support/mariadb_private_server.h"

namespace platform::mysql {
namespace {

using testsupport::MariaDbConnectionString;
using testsupport::PrivateMariaDb;

TEST(PoolRestart, TheNextStatementAfterARestartSucceeds) {
  PrivateMariaDb server;
  ASSERT_TRUE(server.ok()) << server.server().error;
  auto pool = Pool::Open(MariaDbConnectionString(server.server(), "orvane", "timeout=5s")).value;
  pool->SetMaxIdleConns(5);
  pool->SetIdleCheckAfter(std::chrono::seconds(0));  // as between runs in life, every idle one is looked at
  ASSERT_FALSE(pool->Exec("CREATE TABLE restart_probe (id INT PRIMARY KEY AUTO_INCREMENT, v INT)").err);
  auto insert = pool->Prepare("INSERT INTO restart_probe (v) VALUES (?)").value;
  // Several idle connections, each with the statement prepared on it.
  std::vector<std::thread> warm;
  for (int i = 0; i < 4; ++i)
    warm.emplace_back([&] { EXPECT_FALSE(insert->Exec(std::vector<Value>{std::int64_t{0}}).err); });
  for (auto& t : warm) t.join();
  ASSERT_GE(pool->Stats().idle, 1);

  ASSERT_TRUE(server.Stop());
  auto down = insert->Exec(std::vector<Value>{std::int64_t{1}});
  ASSERT_TRUE(down.err);
  EXPECT_EQ(down.err.text().rfind("Error 2002 (HY000): ", 0), 0u) << down.err.text();
  ASSERT_TRUE(server.Start()) << server.server().error;

  auto up = insert->Exec(std::vector<Value>{std::int64_t{2}});
  ASSERT_FALSE(up.err) << up.err.text();
  auto rows = pool->Query("SELECT COUNT(*), SUM(v) FROM restart_probe");
  ASSERT_FALSE(rows.err) << rows.err.text();
  ASSERT_TRUE(rows.value.Next());
  EXPECT_EQ(std::get<std::int64_t>(rows.value.Row()[0]), 5);  // the four warm-ups and one, never twice
  EXPECT_EQ(std::get<std::string>(rows.value.Row()[1]), "2");
}

}  // namespace
}  // namespace platform::mysql
