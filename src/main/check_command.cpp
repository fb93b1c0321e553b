#include "main/check_command.h"

#include <memory>
#include <string_view>
#include <vector>

#include "models/statement.h"
#include "platform/config/app_config.h"
#include "platform/httpclient/http_client.h"
#include "platform/mysql/dsn.h"
#include "platform/mysql/pool.h"
#include "platform/secrets/secrets.h"
#include "platform/smtp/smtp_probe.h"
#include "utils/config/config.h"

namespace entry {
namespace {

// Each check reports under a name; an empty error is "ok".
class Report {
 public:
  explicit Report(std::ostream& out) : out_(out) {}
  void Line(const std::string& item, const platform::Error& problem) {
    out_ << platform::secrets::Scrub(item + ": " + (problem ? problem.text() : "ok")) << '\n';
    if (problem) failed_ = true;
  }
  bool failed() const { return failed_; }

 private:
  std::ostream& out_;
  bool failed_ = false;
};

struct AliasSetting {
  std::string_view alias;
  std::string_view key;
};
constexpr AliasSetting kAliases[] = {{"default", "mysql_url"}, {"rddp", "mysql_url_rddp"}, {"edb", "mysql_url_edb"}};

}  // namespace

std::string WithCheckTimeLimits(const std::string& url) {
  const auto dsn = platform::mysql::ParseDsn(url);
  if (dsn.err) return url;  // opening it reports what is wrong
  std::string added;
  if (dsn.value.timeout.count() == 0) added += "&timeout=10s";
  if (dsn.value.read_timeout.count() == 0) added += "&readTimeout=30s";
  if (dsn.value.write_timeout.count() == 0) added += "&writeTimeout=30s";
  if (added.empty()) return url;
  // The parameters follow the last "/", which ends the credentials and the address.
  const size_t slash = url.rfind('/');
  const bool has_parameters = slash != std::string::npos && url.find('?', slash) != std::string::npos;
  return url + (has_parameters ? added : "?" + added.substr(1));
}

namespace {

// Opens the alias's own pool for the check, so the service's registry is never touched.
platform::Result<std::shared_ptr<platform::mysql::Pool>> reach(const AliasSetting& a) {
  const std::string url = utils::config::Setting(a.key);
  if (url.empty()) return {nullptr, platform::Error(std::string(a.key) + " is not set")};
  auto pool = platform::mysql::Pool::Open(WithCheckTimeLimits(url));
  if (pool.err) return pool;
  if (auto err = pool.value->Ping()) return {nullptr, err};
  return pool;
}

void checkDatabases(Report& report) {
  const std::vector<models::Statement> statements = models::AllStatements();
  for (const auto& a : kAliases) {
    const auto pool = reach(a);
    report.Line("database " + std::string(a.alias), pool.err);
    for (const auto& s : statements) {
      if (s.alias != a.alias) continue;
      const std::string item = "statement " + std::string(s.alias) + " " + std::string(s.name);
      if (pool.err) {
        report.Line(item, platform::Error("not prepared: the database is not reachable"));
        continue;
      }
      report.Line(item, pool.value->Prepare(s.sql).err);  // prepared only: nothing runs
    }
    if (pool.value) pool.value->Close();
  }
}

struct MailboxSetting {
  std::string_view name;
  std::string_view host_key;
  int port;
  platform::smtp::Transport transport;
};
constexpr MailboxSetting kMailboxes[] = {
    {"alert mailbox", "alert_smtp_host", 587, platform::smtp::Transport::kStartTlsWhenOffered},
    {"report mailbox", "report_smtp_host", 465, platform::smtp::Transport::kImplicitTls},
};

void checkMailboxes(Report& report) {
  for (const auto& m : kMailboxes) {
    platform::smtp::Server server;
    server.host = utils::config::Setting(m.host_key);
    server.port = m.port;
    server.transport = m.transport;
    server.dialogue_limit = std::chrono::seconds(30);
    report.Line(std::string(m.name) + " " + server.host, platform::smtp::Probe(server));
  }
}

struct AddressSetting {
  std::string_view name;
  std::string_view key;
};
constexpr AddressSetting kAddresses[] = {
    {"WeChat API", "wx_api_url"},
    {"provider information interfaces", "lz_info_url"},
    {"provider price interface", "lz_openapi_url"},
};

// Any answer counts: the base address has no page of its own, what matters is that it answers.
platform::Error answers(const std::string& url) {
  if (url.empty()) return platform::Error("not set");
  platform::httpclient::Request request;
  request.url = url;
  const auto response = platform::httpclient::FreshExchange(request);
  return response.arrived ? platform::Error() : response.err;
}

void checkAddresses(Report& report) {
  for (const auto& a : kAddresses) {
    const std::string url = utils::config::Setting(a.key);
    report.Line(std::string(a.name) + " " + url, answers(url));
  }
}

}  // namespace

int CheckCommand(const char* argv0, std::ostream& out, std::ostream& err) {
  const auto app = platform::config::LoadAppConfig(argv0);
  if (app.err) {
    err << app.err.text() << '\n';
    return 2;
  }
  if (auto config_err = utils::config::Init(app.value.ini, app.value.run_mode)) {
    err << config_err.text() << '\n';
    return 2;
  }
  platform::httpclient::SetTimeLimits({.connect = std::chrono::seconds(10), .total = std::chrono::seconds(30)});
  Report report(out);
  checkDatabases(report);
  checkMailboxes(report);
  checkAddresses(report);
  return report.failed() ? 1 : 0;
}

}  // namespace entry
