/*
 * Creates and drops scratch databases and runs SQL on them through the C client library.
 * ScratchDatabase opens a new connection for each call, so transactions and session settings do
 * not carry over from one Exec to the next; MariaDbSession keeps one connection for that purpose.
 * Both rely on connect and run, which return an error text that the public methods turn into a
 * test failure.
 */
#include "support/mariadb_scratch.h"

#include <gtest/gtest.h>
#include <mysql.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/process.h"

namespace testsupport {
namespace {

struct Closer {
  void operator()(MYSQL* m) const { mysql_close(m); }
};
using Mysql = std::unique_ptr<MYSQL, Closer>;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A text-protocol connection, independent of the service's own client layer.
Mysql connect(const MariaDbServer& s, const std::string& database, std::string& error) {
  Mysql m(mysql_init(nullptr));
  // Without this the client library would use a Unix socket when the host is "localhost" and
  // ignore the port.
  unsigned protocol = MYSQL_PROTOCOL_TCP;
  mysql_optionsv(m.get(), MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(m.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // An empty database name becomes null, which connects without selecting one, as needed to create
  // or drop it. The multi-statement flag lets run receive several statements in one text.
  if (!mysql_real_connect(m.get(), s.host.c_str(), s.user.c_str(), s.password.c_str(),
                          database.empty() ? nullptr : database.c_str(), s.port, nullptr, CLIENT_MULTI_STATEMENTS)) {
    error = std::string("cannot connect to the test MariaDB: ") + mysql_error(m.get());
    return nullptr;
  }
  return m;
}

// Executes the whole text and reads each result, since the connection accepts no new command while
// results are pending. Rows of several result sets end up in one list. The first call reports only
// an error of the first statement; later ones surface in mysql_next_result, when the earlier
// statements have already taken effect.
bool run(MYSQL* m, std::string_view sql, TextRows* rows, std::string& error) {
  if (mysql_real_query(m, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    error = mysql_error(m);
    return false;
  }
  for (;;) {
    // Null for a statement without a result set, such as an INSERT; the loop then moves on to the
    // next.
    if (MYSQL_RES* res = mysql_store_result(m)) {
      unsigned n = mysql_num_fields(res);
      while (MYSQL_ROW row = mysql_fetch_row(res)) {
        unsigned long* len = mysql_fetch_lengths(res);
        std::vector<std::string> r;
        // The explicit length keeps values with zero bytes whole. A null pointer is SQL NULL,
        // which cannot be told apart from the text "NULL" afterwards.
        for (unsigned i = 0; i < n; ++i) r.push_back(row[i] ? std::string(row[i], len[i]) : "NULL");
        if (rows) rows->push_back(std::move(r));
      }
      mysql_free_result(res);
    }
    int next = mysql_next_result(m);
    // Below zero means no more results, zero another one, above zero an error. "INSERT ...; SELECT
    // 1" gets 0 after the INSERT and -1 after the SELECT.
    if (next < 0) return true;
    if (next > 0) {
      error = mysql_error(m);
      return false;
    }
  }
}

// The first call in process 812 turns "Lz-a" into "lz_a_812_1". The process id separates test
// programs running in parallel, the counter the databases within one. Cutting the prefix to 40
// characters leaves room for both numbers within MariaDB's limit of 64.
std::string uniqueName(std::string_view prefix) {
  static std::atomic<int> counter{0};
  std::string name;
  for (char c : prefix) name += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
  if (name.size() > 40) name.resize(40);
  return name + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

}  // namespace

const MariaDbServer& TestMariaDb() {
  static const MariaDbServer server = [] {
    MariaDbServer s;
    s.host = env("ORVANE_TEST_MYSQL_HOST");
    s.user = env("ORVANE_TEST_MYSQL_USER");
    s.password = env("ORVANE_TEST_MYSQL_PASSWORD");
    s.socket = env("ORVANE_TEST_MYSQL_SOCKET");
    std::string port = env("ORVANE_TEST_MYSQL_PORT");
    s.port = port.empty() ? 0 : static_cast<unsigned>(std::atoi(port.c_str()));
    // An empty password is accepted. A port that is not a number reads as 0 and counts as missing.
    if (s.host.empty() || s.user.empty() || s.port == 0)
      s.error =
          "ORVANE_TEST_MYSQL_HOST/PORT/USER/PASSWORD are not set: start the test server with "
          "eval \"$(scripts/local-db.sh start DIR)\" before running the tests";
    return s;
  }();
  return server;
}

// User u, password p, host h, port 3307, database d and params "loc=Local" give
// "u:p@tcp(h:3307)/d?charset=utf8&loc=Local".
std::string MariaDbConnectionString(const MariaDbServer& s, std::string_view database, std::string_view params) {
  std::string text = s.user + ":" + s.password + "@tcp(" + s.host + ":" + std::to_string(s.port) + ")/" +
                     std::string(database) + "?charset=utf8";
  if (!params.empty()) text += "&" + std::string(params);
  return text;
}

ScratchDatabase::ScratchDatabase(std::string_view prefix, std::string_view schema, const MariaDbServer& server)
    : server_(server), name_(uniqueName(prefix)) {
  if (!server_.error.empty()) {
    error_ = server_.error;
    ADD_FAILURE() << error_;
    return;
  }
  Mysql m = connect(server_, "", error_);
  std::string why;
  if (m && !run(m.get(), "CREATE DATABASE `" + name_ + "` CHARACTER SET utf8mb4", nullptr, why))
    error_ = "CREATE DATABASE " + name_ + ": " + why;
  // error_ is also filled by a failed connect or CREATE DATABASE, so the schema is loaded only
  // into a database that was created.
  if (error_.empty() && !schema.empty()) {
    auto file = std::filesystem::path(ORVANE_SOURCE_DIR) / "db" / (std::string(schema) + ".sql");
    // The command-line client reads the file as a person would (comments, DELIMITER).
    auto r = RunProcess({"/usr/bin/mariadb", "--no-defaults", "--protocol=tcp", "-h", server_.host, "-P",
                         std::to_string(server_.port), "-u", server_.user, name_, "-e", "source " + file.string()},
                        ".", {"MYSQL_PWD=" + server_.password});
    if (r.exit_status != 0) error_ = "loading " + file.string() + " failed: " + r.err;
  }
  if (!error_.empty()) ADD_FAILURE() << error_;
}

ScratchDatabase::~ScratchDatabase() {
  if (!server_.error.empty()) return;
  std::string why;
  // IF EXISTS covers a database whose creation failed. Errors are dropped here, so a server that
  // has gone away does not fail the test at this point.
  if (Mysql m = connect(server_, "", why)) run(m.get(), "DROP DATABASE IF EXISTS `" + name_ + "`", nullptr, why);
}

std::string ScratchDatabase::ConnectionString(std::string_view params) const {
  return MariaDbConnectionString(server_, name_, params);
}

bool ScratchDatabase::Exec(std::string_view sql) const {
  std::string why;
  Mysql m = connect(server_, name_, why);
  if (m && run(m.get(), sql, nullptr, why)) return true;
  ADD_FAILURE() << "SQL refused: " << why << "\n  " << sql;
  return false;
}

TextRows ScratchDatabase::QueryRows(std::string_view sql) const {
  TextRows rows;
  std::string why;
  Mysql m = connect(server_, name_, why);
  if (!m || !run(m.get(), sql, &rows, why)) ADD_FAILURE() << "SQL refused: " << why << "\n  " << sql;
  return rows;
}

// No row and an empty first value both give "", while SQL NULL gives "NULL".
std::string ScratchDatabase::QueryValue(std::string_view sql) const {
  auto rows = QueryRows(sql);
  return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

struct MariaDbSession::Impl {
  Mysql mysql;
};

MariaDbSession::MariaDbSession(const ScratchDatabase& db) : impl_(std::make_unique<Impl>()) {
  std::string why;
  impl_->mysql = connect(db.server(), db.name(), why);
  if (!impl_->mysql) ADD_FAILURE() << why;
}

// Defined here because unique_ptr needs the complete Impl to delete it. Closing the connection
// makes the server roll back an open transaction and release its locks.
MariaDbSession::~MariaDbSession() = default;

bool MariaDbSession::Exec(std::string_view sql) {
  std::string why;
  if (impl_->mysql && run(impl_->mysql.get(), sql, nullptr, why)) return true;
  ADD_FAILURE() << "SQL refused: " << why << "\n  " << sql;
  return false;
}

TextRows MariaDbSession::QueryRows(std::string_view sql) {
  TextRows rows;
  std::string why;
  if (!impl_->mysql || !run(impl_->mysql.get(), sql, &rows, why))
    ADD_FAILURE() << "SQL refused: " << why << "\n  " << sql;
  return rows;
}

}  // namespace testsupport
