/*
 * Runs the checks of one command in a fixed order and turns their result into an exit status.
 * CheckCommand reads the configuration first, because every later check takes its settings from
 * utils::config. It then hands one Report to each check in turn; a check writes a line per item
 * and carries on after a failure, so one run shows all the problems. The Report's count of
 * problems is the only state the checks share, and it decides both the last line and the status.
 */
#include "main/check_command.h"

#include <algorithm>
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
#include "platform/text/console.h"
#include "platform/text/peer_text.h"
#include "platform/text/text.h"
#include "services/wechat_token.h"
#include "utils/config/config.h"

namespace entry {
namespace {

// Each check reports under a name; an empty error is "ok". Every line that is not "ok" is a problem.
class Report {
 public:
  // Keeps a reference to the stream, so the stream must outlive the Report.
  explicit Report(std::ostream& out) : out_(out) {}
  void line(const std::string& item, const platform::Error& problem) {
    // Item and reason are joined before Scrub, so an address or user name in the item passes
    // through it as well as the error text.
    out_ << platform::secrets::Scrub(item + ": " + (problem ? problem.text() : "ok")) << '\n';
    if (problem) ++problems_;
  }
  // The last line: "all ok", or how many lines were not.
  void summary() {
    // Call this after the last check, since it prints the count as it stands: 0 gives "all ok", 1
    // "1 problem", 2 "2 problems".
    if (problems_ == 0) {
      out_ << "all ok\n";
    } else {
      out_ << problems_ << (problems_ == 1 ? " problem\n" : " problems\n");
    }
  }
  bool failed() const { return problems_ > 0; }

 private:
  std::ostream& out_;
  int problems_ = 0;
};

// The alias must match models::Statement::alias exactly. A new alias needs a row in kAliases, as
// checkDatabases passes over statements under any other alias without a line.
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
  // A limit that parses as zero counts as lacking. Each addition starts with "&", which the last
  // line of the function relies on.
  if (dsn.value.timeout.count() == 0) added += "&timeout=10s";
  if (dsn.value.read_timeout.count() == 0) added += "&readTimeout=30s";
  if (dsn.value.write_timeout.count() == 0) added += "&writeTimeout=30s";
  if (added.empty()) return url;
  // The parameters follow the last "/", which ends the credentials and the address.
  const size_t slash = url.rfind('/');
  // The search starts at the slash so that a "?" inside the password is not taken for the start of
  // the parameters.
  const bool has_parameters = slash != std::string::npos && url.find('?', slash) != std::string::npos;
  // With no parameters yet, the leading "&" gives way to "?": a url ending in "/db" gets
  // "?timeout=10s&readTimeout=30s&writeTimeout=30s", while one ending in "/db?charset=utf8" gets
  // "&timeout=10s" and so on.
  return url + (has_parameters ? added : "?" + added.substr(1));
}

namespace {

// Opens the alias's own pool for the check, so the service's registry is never touched.
platform::Result<std::shared_ptr<platform::mysql::Pool>> reach(const AliasSetting& a) {
  // Three steps can fail here: the setting is empty, the pool does not open, or the server does
  // not answer Ping. The first failure is returned, so the caller must look at err before it uses
  // the pool.
  const std::string url = utils::config::Setting(a.key);
  if (url.empty()) return {nullptr, platform::Error(std::string(a.key) + " is not set")};
  auto pool = platform::mysql::Pool::Open(WithCheckTimeLimits(url));
  if (pool.err) return pool;
  if (auto err = pool.value->Ping()) return {nullptr, err};
  return pool;
}

// An alias that cannot be reached counts as one problem however many statements it has; a
// reachable one gets its own line and then one per statement.
void checkDatabases(Report& report) {
  const std::vector<models::Statement> statements = models::AllStatements();
  for (const auto& a : kAliases) {
    const auto pool = reach(a);
    if (pool.err) {
      // Its statements cannot be looked at: one line says so for all of them.
      size_t count = 0;
      for (const auto& s : statements) count += s.alias == a.alias ? 1 : 0;
      report.line("database " + std::string(a.alias),
                  platform::Error(pool.err.text() + " (its " + std::to_string(count) + " statements not prepared)"));
      continue;
    }
    report.line("database " + std::string(a.alias), {});
    for (const auto& s : statements) {
      if (s.alias != a.alias) continue;
      const std::string item = "statement " + std::string(s.alias) + " " + std::string(s.name);
      // The server checks the text against its schema while preparing, so a missing table or
      // column comes back as this line's error.
      report.line(item, pool.value->Prepare(s.sql).err);  // prepared only: nothing runs
    }
    // Closed before the next alias is opened, so the check holds one pool at a time.
    pool.value->Close();
  }
}

// Holds the keys of the settings, not their values, so the table can be constexpr while the values
// are read when the check runs. Port and transport belong together: 587 begins in plain text and
// may switch to TLS, 465 speaks TLS from the first byte.
struct MailboxSetting {
  std::string_view name;
  std::string_view host_key;
  std::string_view user_key;
  std::string_view password_key;
  int port;
  platform::smtp::Transport transport;
};
constexpr MailboxSetting kMailboxes[] = {
    {"alert mailbox", "alert_smtp_host", "alert_mail_user", "alert_mail_password", 587,
     platform::smtp::Transport::kStartTlsWhenOffered},
    {"report mailbox", "report_smtp_host", "report_mail_user", "report_mail_password", 465,
     platform::smtp::Transport::kImplicitTls},
};

void checkMailboxes(Report& report, bool login) {
  for (const auto& m : kMailboxes) {
    platform::smtp::Server server;
    server.host = utils::config::Setting(m.host_key);
    server.port = m.port;
    server.transport = m.transport;
    // Bounds the whole exchange, so a mail server that goes quiet cannot hold up the checks after
    // it.
    server.dialogue_limit = std::chrono::seconds(30);
    // Without --login the user and password are not even read from the settings.
    if (!login) {
      report.line(std::string(m.name) + " " + server.host, platform::smtp::Probe(server));
      continue;
    }
    server.user = utils::config::Setting(m.user_key);
    server.password = utils::config::Setting(m.password_key);
    report.line(std::string(m.name) + " " + server.host + " login " + server.user, platform::smtp::LoginProbe(server));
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
  // A 404 or a 500 is an answer too, so the status is not looked at; only a request that got no
  // response gives an error.
  return response.arrived ? platform::Error() : response.err;
}

void checkAddresses(Report& report) {
  for (const auto& a : kAddresses) {
    const std::string url = utils::config::Setting(a.key);
    report.line(std::string(a.name) + " " + url, answers(url));
  }
}

// Edit distance (insertions, deletions, substitutions) between two keys.
size_t distance(std::string_view a, std::string_view b) {
  // One row stands in for the full table. Before round i, row[j] is the distance from the first
  // i-1 characters of a to the first j of b. For "ab" and "b" the row goes from 0,1 to 1,1 to 2,1,
  // and the result is 1.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is the next column's diagonal, so it is saved before it is overwritten.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A key nobody reads is most often a misspelt one, whose setting then silently stays at its default.
void checkKeys(Report& report) {
  const auto& known = utils::config::KnownKeys();
  for (const std::string& key : utils::config::SectionKeys()) {
    if (std::find(known.begin(), known.end(), key) != known.end()) continue;
    std::string_view nearest;
    // Starts at the largest size_t, so the first known key is taken at once; on a tie the earlier
    // key stays.
    size_t best = static_cast<size_t>(-1);
    for (std::string_view k : known) {
      if (const size_t d = distance(key, k); d < best) {
        best = d;
        nearest = k;
      }
    }
    // The key comes from the configuration file and may hold any bytes, so it is made valid UTF-8
    // and bounded before it is printed.
    report.line("setting " + platform::Bounded(platform::ValidUtf8(key), 200),
                platform::Error("unknown key; the nearest known key is " + std::string(nearest)));
  }
}

void checkNeededSettings(Report& report) {
  for (const auto& need : utils::config::TaskNeeds()) {
    // A value of blanks alone counts as empty.
    if (!platform::TrimBlanks(utils::config::Setting(need.key)).empty()) continue;
    std::string tasks;
    // The separator goes in front of each name but the first, giving "a, b".
    for (std::string_view t : need.tasks) tasks += (tasks.empty() ? "" : ", ") + std::string(t);
    report.line("setting " + std::string(need.key), platform::Error("empty; needed by " + tasks));
  }
}

}  // namespace

// No words at all is valid and leaves login false; a repeated --login changes nothing.
std::optional<CheckArgs> ParseCheckArgs(const std::vector<std::string>& args) {
  CheckArgs parsed;
  for (const auto& word : args) {
    if (word != "--login") return std::nullopt;
    parsed.login = true;
  }
  return parsed;
}

int CheckCommand(const std::vector<std::string>& args, const char* argv0, std::ostream& out) {
  const auto parsed = ParseCheckArgs(args);
  if (!parsed) {
    platform::WriteErrorLine("check: unexpected argument \"" + args.front() + "\"; check takes only --login\n");
    return 2;
  }
  const auto app = platform::config::LoadAppConfig(argv0);
  if (app.err) {
    platform::WriteErrorLine(app.err.text() + '\n');
    return 2;
  }
  // The start-up line stays off: this output is the check's own.
  if (auto config_err = utils::config::Init(app.value.ini, app.value.run_mode, false)) {
    platform::WriteErrorLine(config_err.text() + '\n');
    if (app.value.path.empty()) platform::WriteErrorLine(platform::config::NoConfigFileText(argv0) + '\n');
    return 2;
  }
  // Set before checkAddresses sends its first request, so a silent address costs at most 30
  // seconds.
  platform::httpclient::SetTimeLimits({.connect = std::chrono::seconds(10), .total = std::chrono::seconds(30)});
  // Made only once the configuration is read, so the exits with status 2 above leave `out` empty.
  Report report(out);
  report.line("configuration " + app.value.path + " section [" + utils::config::RunMode + "]", {});
  checkKeys(report);
  checkNeededSettings(report);
  checkDatabases(report);
  checkMailboxes(report, parsed->login);
  checkAddresses(report);
  if (parsed->login) report.line("WeChat token", services::ProbeWxToken());
  report.summary();
  return report.failed() ? 1 : 0;
}

}  // namespace entry
