// Shared set-up of the provider sync tests: one scratch indicator database per test program (the
// mapper's "default" and "edb" aliases), the provider stand-in, the task log and request log in a
// folder of the program's own, and the alert mailbox on a local SMTP server whose mails are read back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "support/lz_stand_in.h"
#include "support/manual_clock.h"
#include "support/mariadb_scratch.h"
#include "support/smtp_test_server.h"
#include "support/test_ca.h"
#include "support/world_test.h"

namespace testsupport {

inline constexpr const char* kLzUser = "lzu1";
inline constexpr const char* kLzPassword = "pw'1&2 3+x%";  // marks that end or split careless values

class LzWorld {
 public:
  static LzWorld& Get();  // built on first use, lives until the program ends

  ScratchDatabase& db() { return *db_; }
  LzStandIn& provider() { return *provider_; }
  const TestCa& ca() const { return ca_; }
  const std::filesystem::path& dir() const { return dir_.path(); }

  // Empties the sync tables, the provider's answers and record, and points the settings at the
  // stand-in again; later reads see only what follows.
  void Reset();
  // Reads the settings with the price interface at `openapiUrl` (the stand-in's when empty).
  void Configure(const std::string& openapiUrl = "");
  // Alert mails since the last Reset (background work awaited), ordered by body: mails sent at once
  // travel on threads of their own and arrive in either order.
  std::vector<ReceivedMail> Mails();
  std::vector<std::string> TaskLog();  // task log messages since the last Reset
  std::string RequestLog();            // request log text since the last Reset

 private:
  LzWorld();
  WorldFolder dir_{"orvane-lz"};
  std::unique_ptr<ScratchDatabase> db_;
  TestCa ca_;
  std::unique_ptr<SmtpTestServer> smtp_;
  std::unique_ptr<LzStandIn> provider_;
  size_t mails_seen_ = 0, log_seen_ = 0, requests_seen_ = 0;
};

// Base fixture: a clean world, the clock fixed at 11:00 local time (the time of day At sets with a
// date alone), the waits recorded instead of slept.
class LzTest : public WorldTest {
 protected:
  LzTest() : WorldTest(11, 0) {}
  void SetUp() override;
  // Runs a task body with standard output captured into `console_`.
  platform::Error Run(platform::Error (*task)());
  // The waits asked for since SetUp (or ForgetPauses), in seconds.
  std::vector<long> Pauses();
  void ForgetPauses();

  LzStandIn& provider() { return LzWorld::Get().provider(); }
  ScratchDatabase& db() { return LzWorld::Get().db(); }
  bool Exec(const std::string& sql) { return db().Exec(sql); }
  TextRows Rows(const std::string& sql) { return db().QueryRows(sql); }
  std::string Value(const std::string& sql) { return db().QueryValue(sql); }
  // Makes every statement of `event` (INSERT, UPDATE) on `table` fail, as the server itself would.
  void Refuse(const std::string& event, const std::string& table, const std::string& message = "refused by test");

  // Everything written where a person or a file could see it: console, task log, request log, mails.
  std::string AllWritten();

  std::string console_;
};

}  // namespace testsupport
