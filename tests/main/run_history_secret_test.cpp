// A run whose error text quotes a configured secret: the row of task_run holds the text with the
// secret masked, as the console line does, whatever spelling of the secret the text quotes.
#include <gtest/gtest.h>

#include <string>

#include "support/mariadb_scratch.h"
#include "support/process.h"
#include "support/service_config.h"
#include "support/test_program.h"

namespace {

TEST(RunHistorySecretTest, AnErrorQuotingASecretIsStoredWithTheSecretMasked) {
  testsupport::ScratchDatabase db{"histsecret"};
  ASSERT_TRUE(db.ok()) << db.error();
  testsupport::TempDir dir{"orvane-history-secret"};
  const std::string secret = "Pw-8dK2q+x7";
  testsupport::WriteServiceConfig(
      dir.path(), "prod", 1,
      "task_run_history = true\nalert_mail_password = " + secret + "\n" + testsupport::ServiceDatabaseLines(db));
  const auto r =
      testsupport::RunProcess({testsupport::TestProgram("run_history_secret_prog"), "run", "leaks"}, dir.path(),
                              {"RUN_ERROR=login refused for " + secret + " (sent as Pw-8dK2q%2Bx7)"});
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(db.QueryValue("SELECT CONCAT(outcome, '|', error_text) FROM task_run WHERE task_key = 'leaks'"),
            "failed|login refused for ****** (sent as ******)");
  EXPECT_NE(r.out.find("login refused for ****** (sent as ******)\n"), std::string::npos) << r.out;
}

}  // namespace
