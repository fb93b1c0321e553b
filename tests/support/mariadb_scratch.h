// The test MariaDB server named by ORVANE_TEST_MYSQL_* (see scripts/local-db.sh) and scratch
// databases on it: each test gets uniquely named databases of its own, dropped when it ends.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct MariaDbServer {
  std::string host, user, password, socket;
  unsigned port = 0;
  std::string error;  // set when the variables are missing
};

// Read once from the environment.
const MariaDbServer& TestMariaDb();

// The service's connection-string form for `database` on `server`: "charset=utf8" first, then `params`.
std::string MariaDbConnectionString(const MariaDbServer& server, std::string_view database,
                                    std::string_view params = "");

using TextRows = std::vector<std::vector<std::string>>;  // NULL reads as "NULL"

class ScratchDatabase {
 public:
  // `schema`: "" for an empty database, or "default", "rddp", "edb" for db/<schema>.sql. Any failure
  // (server variables missing, refused statement) is reported as a test failure; ok() tells.
  explicit ScratchDatabase(std::string_view prefix = "t", std::string_view schema = "",
                           const MariaDbServer& server = TestMariaDb());
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }
  const MariaDbServer& server() const { return server_; }

  std::string ConnectionString(std::string_view params = "") const;

  // As the test user on this database, over a connection of the plain client library. Exec runs one
  // or several statements; a refused one fails the test and returns false.
  bool Exec(std::string_view sql) const;
  TextRows QueryRows(std::string_view sql) const;
  std::string QueryValue(std::string_view sql) const;  // first column of the first row, "" if none

 private:
  MariaDbServer server_;
  std::string name_;
  std::string error_;
};

// One connection held open (a transaction, a session setting, a lock), as the test user.
class MariaDbSession {
 public:
  explicit MariaDbSession(const ScratchDatabase& db);
  ~MariaDbSession();
  MariaDbSession(const MariaDbSession&) = delete;
  MariaDbSession& operator=(const MariaDbSession&) = delete;
  bool Exec(std::string_view sql);
  TextRows QueryRows(std::string_view sql);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testsupport
