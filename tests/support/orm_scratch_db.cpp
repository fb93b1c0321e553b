/*
 * Creates a uniquely named database, loads a schema file into it if asked, and drops it when the
 * object goes. Each statement goes through RunOn, which opens a pool, runs that one statement and
 * closes the pool again, so session state such as a SET does not carry over to the next.
 */
#include "support/orm_scratch_db.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>

#include "platform/mysql/pool.h"
#include "support/process.h"

namespace testsupport {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void RunOn(const std::string& dsn, std::string_view sql) {
  auto [pool, err] = platform::mysql::Pool::Open(dsn);
  // A failed ASSERT returns from this function only, so the caller carries on with the test
  // already marked as failed.
  ASSERT_FALSE(err) << err.text();
  auto res = pool->Exec(sql);
  ASSERT_FALSE(res.err) << res.err.text() << " in " << sql;
  pool->Close();
}

// Statements of a schema file: split at a ";" that ends a line, comment lines dropped.
std::vector<std::string> Statements(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.rfind("--", 0) == 0) continue;
    current += line + "\n";
    // The semicolon must be the very last character: a line ending in "; -- note" does not end its
    // statement, and the next line is joined to it.
    if (!line.empty() && line.back() == ';') {
      out.push_back(current);
      current.clear();
    }
  }
  return out;
}

}  // namespace

bool HaveOrmTestServer() { return !Env("ORVANE_TEST_MYSQL_PORT").empty(); }

std::string OrmServerDsn(std::string_view db) {
  return Env("ORVANE_TEST_MYSQL_USER") + ":" + Env("ORVANE_TEST_MYSQL_PASSWORD") + "@tcp(" +
         Env("ORVANE_TEST_MYSQL_HOST") + ":" + Env("ORVANE_TEST_MYSQL_PORT") + ")/" + std::string(db);
}

OrmScratchDb::OrmScratchDb(std::string_view schema) {
  static std::atomic<int> seq{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  // The process id separates test programs, the clock separates runs that reuse an id, and the
  // counter separates objects within one process. With id 4321, a clock of 5123456789 and a first
  // object, the name is orm_t4321_123456789_0.
  name_ = "orm_t" + std::to_string(::getpid()) + "_" + std::to_string(now % 1000000000) + "_" +
          std::to_string(seq++);
  // Sent over a connection that names no database, as this one does not exist yet.
  RunOn(OrmServerDsn(), "CREATE DATABASE `" + name_ + "` CHARACTER SET utf8mb4");
  if (!schema.empty()) {
    const std::string text = ReadFile(std::string(ORVANE_SOURCE_DIR) + "/db/" + std::string(schema));
    for (const auto& stmt : Statements(text)) Exec(stmt);
  }
}

// IF EXISTS keeps the drop from failing when a test has already dropped the database itself.
OrmScratchDb::~OrmScratchDb() { RunOn(OrmServerDsn(), "DROP DATABASE IF EXISTS `" + name_ + "`"); }

std::string OrmScratchDb::Dsn(std::string_view params) const {
  std::string dsn = OrmServerDsn(name_);
  if (!params.empty()) dsn += "?" + std::string(params);
  return dsn;
}

void OrmScratchDb::Exec(std::string_view sql) const { RunOn(Dsn(), sql); }

}  // namespace testsupport
