#include "platform/mysql/connection.h"

#include <errmsg.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/mysql/time_limits.h"

namespace platform::mysql {
namespace {

struct ResultCloser {
  void operator()(MYSQL_RES* r) const { mysql_free_result(r); }
};
using ResultHandle = std::unique_ptr<MYSQL_RES, ResultCloser>;

unsigned ceilSeconds(std::chrono::milliseconds d) { return static_cast<unsigned>((d.count() + 999) / 1000); }

// The roots a verified connection trusts: SSL_CERT_FILE when set, else the system's.
std::string trustedRoots() {
  if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) return file;
  return X509_get_default_cert_file();
}

// The client asks for TLS whenever the server offers it, and goes on in plain text when it does
// not (Connect refuses that where TLS was demanded). Given roots, it checks the server's chain
// against them, so they are named only where verification is asked for.
void setTls(MYSQL* m, Tls tls) {
  if (tls == Tls::Off) return;
  my_bool on = 1;
  mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &on);
  my_bool verify = tls == Tls::Verify;
  mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
  if (tls == Tls::Verify) {
    const std::string roots = trustedRoots();
    mysql_optionsv(m, MYSQL_OPT_SSL_CA, roots.c_str());
  }
}

void setOptions(MYSQL* m, const Dsn& d, const std::string& charset) {
  mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, charset.c_str());
  my_bool no = 0;
  // A silent reconnect could send a statement twice; the pool replaces lost connections itself.
  mysql_optionsv(m, MYSQL_OPT_RECONNECT, &no);
  my_bool report_cuts = 1;
  // A value longer than its fetch buffer makes the fetch say so; the reader grows the buffer then.
  mysql_optionsv(m, MYSQL_REPORT_DATA_TRUNCATION, &report_cuts);
  unsigned int no_infile = 0;
  mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &no_infile);
  unsigned int protocol = d.net == "unix" ? MYSQL_PROTOCOL_SOCKET : MYSQL_PROTOCOL_TCP;
  mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &protocol);
  setTls(m, d.tls);
  const TimeLimits defaults = DefaultTimeLimits();
  auto given = [](std::chrono::milliseconds own, std::chrono::milliseconds fallback) {
    return own.count() > 0 ? own : fallback;
  };
  const std::pair<mysql_option, std::chrono::milliseconds> timeouts[] = {
      {MYSQL_OPT_CONNECT_TIMEOUT, given(d.timeout, defaults.connect)},  // covers the handshake too
      {MYSQL_OPT_READ_TIMEOUT, given(d.read_timeout, defaults.read)},
      {MYSQL_OPT_WRITE_TIMEOUT, given(d.write_timeout, defaults.write)},
  };
  for (const auto& [option, limit] : timeouts) {
    unsigned s = ceilSeconds(limit);
    mysql_optionsv(m, option, &s);
  }
}

// Leaves the statement ready for its next execution, whatever the server still had to send.
void drainResults(MYSQL_STMT* stmt) {
  mysql_stmt_free_result(stmt);
  while (mysql_stmt_more_results(stmt)) {
    if (mysql_stmt_next_result(stmt) != 0) break;
    mysql_stmt_free_result(stmt);
  }
}

}  // namespace

Result<std::unique_ptr<Connection>> Connection::Connect(const Dsn& d) {
  static std::once_flag library_once;
  std::call_once(library_once, [] { mysql_library_init(0, nullptr, nullptr); });
  std::vector<std::string> charsets = d.charsets;
  if (charsets.empty()) charsets.push_back("utf8mb4");
  Error last;
  for (const auto& charset : charsets) {
    MysqlHandle m(mysql_init(nullptr));
    if (!m) return {nullptr, Error("mysql: out of memory")};
    setOptions(m.get(), d, charset);
    bool tcp = d.net != "unix";
    if (mysql_real_connect(m.get(), tcp ? d.host.c_str() : "localhost", d.user.c_str(), d.password.c_str(),
                           d.db_name.empty() ? nullptr : d.db_name.c_str(), tcp ? d.port : 0,
                           tcp ? nullptr : d.socket.c_str(), 0)) {
      // The client may fall back to plain text where TLS was demanded; such a connection is refused.
      if ((d.tls == Tls::Verify || d.tls == Tls::SkipVerify) && !mysql_get_ssl_cipher(m.get()))
        return {nullptr, ClientError(CR_SSL_CONNECTION_ERROR, "HY000", "TLS was demanded but the server offers none")};
      return {std::make_unique<Connection>(Passkey{}, std::move(m)), {}};
    }
    unsigned number = mysql_errno(m.get());
    last = ClientError(m.get());
    if (number != CR_CANT_READ_CHARSET) break;  // only an unknown charset moves on to the next one
  }
  return {nullptr, last};
}

bool Connection::Alive() const {
  if (broken_) return false;
  int fd = static_cast<int>(mysql_get_socket(mysql_.get()));
  if (fd < 0) return false;
  char c;
  ssize_t n;
  do {
    n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  // Closed (0), or the server spoke first (a kill or timeout notice): either way it is gone.
  if (n >= 0) return false;
  return errno == EAGAIN || errno == EWOULDBLOCK;
}

Error Connection::Ping() {
  if (mysql_ping(mysql_.get()) == 0) return {};
  if (IsConnectionError(mysql_errno(mysql_.get()))) broken_ = true;
  return ClientError(mysql_.get());
}

Error Connection::stmtError(MYSQL_STMT* stmt) {
  StatementFailure failure = FailureOf(stmt, mysql_.get());
  if (IsConnectionError(failure.number)) broken_ = true;
  return failure.err;
}

Result<StmtHandle> Connection::PrepareOnce(std::string_view query) {
  StmtHandle stmt(mysql_stmt_init(mysql_.get()));
  if (!stmt) {
    broken_ = true;
    return {nullptr, ClientError(mysql_.get())};
  }
  if (mysql_stmt_prepare(stmt.get(), query.data(), static_cast<unsigned long>(query.size())) != 0)
    return {nullptr, stmtError(stmt.get())};
  return {std::move(stmt), {}};
}

Result<PreparedStatement*> Connection::Statement(std::uint64_t id, std::string_view query) {
  if (auto it = stmts_.find(id); it != stmts_.end()) return {&it->second, {}};
  auto prepared = PrepareOnce(query);
  if (prepared.err) return {nullptr, prepared.err};
  auto [it, added] = stmts_.emplace(id, PreparedStatement{std::move(prepared.value), {}});
  return {&it->second, {}};
}

Error Connection::execute(MYSQL_STMT* stmt, std::span<const Value> args, const TimeZone& zone) {
  unsigned long expected = mysql_stmt_param_count(stmt);
  if (expected != args.size())
    return Error("mysql: statement expects " + std::to_string(expected) + " arguments, got " +
                 std::to_string(args.size()));
  args_.Bind(args, zone);
  if (!args.empty() && mysql_stmt_bind_param(stmt, args_.binds())) return stmtError(stmt);
  if (mysql_stmt_execute(stmt) != 0) return stmtError(stmt);
  return {};
}

Result<ExecResult> Connection::Exec(MYSQL_STMT* stmt, std::span<const Value> args, const TimeZone& zone) {
  if (auto err = execute(stmt, args, zone)) return {{}, err};
  ExecResult r;
  r.rows_affected = static_cast<std::int64_t>(mysql_stmt_affected_rows(stmt));
  r.last_insert_id = static_cast<std::int64_t>(mysql_stmt_insert_id(stmt));
  if (ResultHandle meta{mysql_stmt_result_metadata(stmt)}) mysql_stmt_store_result(stmt);
  drainResults(stmt);
  return {r, {}};
}

Error Connection::Query(PreparedStatement& prepared, std::span<const Value> args, const TimeZone& zone, bool parse_time,
                        RowSink& sink) {
  MYSQL_STMT* stmt = prepared.handle.get();
  outdated_ = false;
  if (auto err = execute(stmt, args, zone)) {
    outdated_ = mysql_stmt_errno(stmt) == CR_NEW_STMT_METADATA;
    return err;
  }
  ResultHandle meta{mysql_stmt_result_metadata(stmt)};
  if (!meta) {
    drainResults(stmt);
    sink.Begin({}, zone);
    return {};
  }
  StatementFailure failure = ReadRows(stmt, mysql_.get(), meta.get(), zone, parse_time, sink, prepared.result);
  if (failure.err && IsConnectionError(failure.number)) broken_ = true;
  drainResults(stmt);
  return failure.err;
}

}  // namespace platform::mysql
