// A uniquely named scratch database on the test MariaDB server (ORVANE_TEST_MYSQL_* variables), made
// for one test and dropped afterwards, with the mapper's connection string for it.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// True when the test server's variables are set.
bool HaveOrmTestServer();

class OrmScratchDb {
 public:
  // `schema` is a file under db/ ("default.sql") to load, or "" for an empty database.
  explicit OrmScratchDb(std::string_view schema = "");
  ~OrmScratchDb();
  OrmScratchDb(const OrmScratchDb&) = delete;
  OrmScratchDb& operator=(const OrmScratchDb&) = delete;

  const std::string& name() const { return name_; }
  // user:password@tcp(host:port)/name, with `params` after a "?" when given.
  std::string Dsn(std::string_view params = "") const;
  // Runs statements as the test user inside the scratch database; fails the test on an error.
  void Exec(std::string_view sql) const;

 private:
  std::string name_;
};

// The server's connection string without a database, for a refused or unreachable case.
std::string OrmServerDsn(std::string_view db = "");

}  // namespace testsupport
