#include "utils/config/config.h"

#include <charconv>

#include "platform/base/no_destructor.h"
#include "platform/mysql/dsn.h"
#include "platform/secrets/secrets.h"
#include "platform/text/console.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"

namespace utils::config {

namespace {

// The values are read while runs of detached tasks may still be going when main returns, so they are
// never destroyed.
struct heldValues {
  platform::NoDestructor<std::string> runMode;
  platform::NoDestructor<std::string> mysqlUrl;
  platform::NoDestructor<std::string> mysqlUrlRddp;
  platform::NoDestructor<std::string> mysqlUrlEdb;
  platform::NoDestructor<std::string> wxAppId;
  platform::NoDestructor<std::string> wxAppSecret;
  platform::NoDestructor<std::string> templateId;
  platform::NoDestructor<std::string> remindTemplateId;
  platform::NoDestructor<std::string> realName;
  platform::NoDestructor<std::vector<std::string>> noOverlap;
};
heldValues held;

}  // namespace

std::string& RunMode = *held.runMode;
std::string& MYSQL_URL = *held.mysqlUrl;
std::string& MYSQL_URL_RDDP = *held.mysqlUrlRddp;
std::string& MYSQL_URL_EDB = *held.mysqlUrlEdb;
std::string& WxAppId = *held.wxAppId;
std::string& WxAppSecret = *held.wxAppSecret;
std::string& TemplateId = *held.templateId;
std::string& RemindTemplateId = *held.remindTemplateId;
int AdminId = 0;
std::string& RealName = *held.realName;
int ShutdownGraceSeconds = 30;
bool TaskRunHistory = false;
int TaskRunKeepDays = 90;
bool StatusHttp = false;
int CatchUpHours = 0;
std::vector<std::string>& NoOverlap = *held.noOverlap;
bool NoOverlapAll = false;
int NoOverlapHours = 6;

namespace {

platform::NoDestructor<platform::config::IniFile::Section> settings;

void writeConsoleLog(const std::string& message) {
  const auto t = platform::ToLocal(platform::Now());
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.millisecond);
  platform::WriteConsoleLine(std::string(stamp) + " [I]  " + message);
}

// A whole number from 0 to `max`, in the unit `wants` names; `fallback` when the key is missing or
// empty. The bound keeps the times made of it within the clock's range.
platform::Result<int> wholeNumberSetting(std::string_view key, int fallback, int max, std::string_view wants) {
  const std::string text = Setting(key);
  if (text.empty()) return {fallback, {}};
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > max) {
    return {0, platform::Error(std::string(key) + " wants " + std::string(wants) + ", not \"" + text + "\"")};
  }
  return {value, {}};
}

platform::Result<int> secondsSetting(std::string_view key, int fallback) {
  return wholeNumberSetting(key, fallback, 86400, "a number of seconds from 0 to 86400");
}

platform::Result<int> daysSetting(std::string_view key, int fallback) {
  return wholeNumberSetting(key, fallback, 36500, "a whole number of days from 0 to 36500");
}

// Hours up to a hundred years.
platform::Result<int> hoursSetting(std::string_view key, int fallback) {
  return wholeNumberSetting(key, fallback, 876000, "a whole number of hours, 0 or more");
}

// The items between the commas, blanks around them dropped, empty ones skipped.
std::vector<std::string> listSetting(std::string_view key) {
  std::vector<std::string> items;
  const std::string text = Setting(key);
  size_t from = 0;
  while (from <= text.size()) {
    size_t comma = text.find(',', from);
    if (comma == std::string::npos) comma = text.size();
    std::string_view item(text.data() + from, comma - from);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (!item.empty()) items.emplace_back(item);
    from = comma + 1;
  }
  return items;
}

// true or false (any letter case, or 1 and 0); false when the key is missing or empty.
platform::Result<bool> switchSetting(std::string_view key) {
  const std::string text = platform::AsciiLower(Setting(key));
  if (text.empty() || text == "false" || text == "0") return {false, {}};
  if (text == "true" || text == "1") return {true, {}};
  return {false, platform::Error(std::string(key) + " wants true or false, not \"" + Setting(key) + "\"")};
}

// The keys whose whole value is a secret; the connection strings carry one inside them.
constexpr std::string_view kSecretKeys[] = {"alert_mail_password", "report_mail_password", "lz_password",
                                            "wx_appsecret"};
constexpr std::string_view kConnectionKeys[] = {"mysql_url", "mysql_url_rddp", "mysql_url_edb"};

// The password of a connection string, both as the parser reads it and as written between the first
// ":" and the last "@" (the file may hold it percent-encoded), also when the string does not parse.
void registerConnectionPassword(std::string_view url) {
  if (const auto dsn = platform::mysql::ParseDsn(url); !dsn.err) platform::secrets::Add(dsn.value.password);
  const size_t at = url.rfind('@');
  if (at == std::string_view::npos) return;
  const std::string_view credentials = url.substr(0, at);
  if (const size_t colon = credentials.find(':'); colon != std::string_view::npos) {
    platform::secrets::Add(credentials.substr(colon + 1));
  }
}

// Every configured secret joins the scrub that all written text passes, before anything can log it.
void registerSecrets() {
  for (std::string_view key : kSecretKeys) platform::secrets::Add(Setting(key));
  for (std::string_view key : kConnectionKeys) registerConnectionPassword(Setting(key));
}

}  // namespace

platform::Error Init(const platform::config::IniFile& ini, std::string_view framework_run_mode, bool console_line) {
  RunMode = ini.Get(framework_run_mode, "run_mode");
  if (RunMode.empty()) RunMode = ini.Get("", "run_mode");

  auto section = ini.GetSection(RunMode);
  if (section.err) return platform::Error("配置文件读取错误 " + section.err.text());
  *settings = std::move(section.value);
  registerSecrets();
  if (console_line) writeConsoleLog(RunMode + " 模式");

  MYSQL_URL = Setting("mysql_url");
  MYSQL_URL_RDDP = Setting("mysql_url_rddp");
  MYSQL_URL_EDB = Setting("mysql_url_edb");
  RealName = "超级管理员";
  AdminId = RunMode == "release" ? 0 : 11;
  WxAppId = Setting("wx_appid");
  WxAppSecret = Setting("wx_appsecret");
  TemplateId = Setting("template_id");
  RemindTemplateId = Setting("remind_template_id");
  const auto grace = secondsSetting("shutdown_grace_seconds", 30);
  if (grace.err) return grace.err;
  ShutdownGraceSeconds = grace.value;
  const auto keep_days = daysSetting("task_run_keep_days", 90);
  if (keep_days.err) return keep_days.err;
  TaskRunKeepDays = keep_days.value;
  // Every switch of ours, read and refused alike: a value that is no switch is a typing error that
  // would otherwise leave the feature off without a word.
  const struct {
    std::string_view key;
    bool* value;
  } switches[] = {{"task_run_history", &TaskRunHistory}, {"status_http", &StatusHttp}};
  for (const auto& s : switches) {
    const auto read = switchSetting(s.key);
    if (read.err) return read.err;
    *s.value = read.value;
  }
  const auto catch_up = hoursSetting("catch_up_hours", 0);
  if (catch_up.err) return catch_up.err;
  CatchUpHours = catch_up.value;
  // The fire times that were run are known from task_run only: without it every start would run
  // every task again.
  if (CatchUpHours > 0 && !TaskRunHistory) return platform::Error("catch_up_hours needs task_run_history = true");
  const auto overlap_hours = hoursSetting("no_overlap_hours", 6);
  if (overlap_hours.err) return overlap_hours.err;
  NoOverlapHours = overlap_hours.value;
  NoOverlap = listSetting("no_overlap");
  NoOverlapAll = NoOverlap.size() == 1 && NoOverlap[0] == "all";
  if (NoOverlapAll) NoOverlap.clear();
  return {};
}

std::string Setting(std::string_view key) {
  const auto it = settings->find(platform::AsciiLower(key));
  return it == settings->end() ? std::string() : it->second;
}

const std::vector<std::string_view>& KnownKeys() {
  static platform::NoDestructor<const std::vector<std::string_view>> keys(std::vector<std::string_view>{
      "mysql_url", "mysql_url_rddp", "mysql_url_edb", "wx_appid", "wx_appsecret", "template_id", "remind_template_id",
      "wx_api_url", "alert_smtp_host", "alert_mail_user", "alert_mail_password", "alert_mail_to", "report_smtp_host",
      "report_mail_user", "report_mail_password", "report_mail_to", "lz_username", "lz_password", "lz_info_url",
      "lz_openapi_url", "shutdown_grace_seconds", "task_run_history", "task_run_keep_days", "status_http",
      "catch_up_hours", "no_overlap", "no_overlap_hours",
      // The framework looks for its own keys in the section of its run mode, which may be this one.
      "run_mode", "runmode", "httpaddr", "httpport"});
  return *keys;
}

std::vector<std::string> SectionKeys() {
  std::vector<std::string> keys;
  for (const auto& [key, value] : *settings) keys.push_back(key);
  return keys;
}

const std::vector<TaskNeed>& TaskNeeds() {
  // Tasks by the name `run` takes. The alerting ones mail their failures through the alert mailbox;
  // the WeChat ones need a token and a template; the workbook ones mail through the report mailbox.
  static platform::NoDestructor<const std::vector<TaskNeed>> needs([] {
    const std::vector<std::string_view> alerting = {
        "oneMinute",     "getLzProductList", "getLzProductPriceProduct",     "getLzProductPriceData", "companyTryOut",
        "companyFreeze", "companyLoss",      "companyReportPermissionClose", "companyRemind"};
    const std::vector<std::string_view> wechat = {"oneMinute", "companyRemind"};
    const std::vector<std::string_view> workbooks = {"sendEmail", "freeViewerDetail"};
    const std::vector<std::string_view> provider = {"getLzProductList", "getLzProductDetail",
                                                    "getLzProductPriceProduct", "getLzProductPriceData"};
    return std::vector<TaskNeed>{
        {"wx_appid", wechat},
        {"wx_appsecret", wechat},
        {"wx_api_url", wechat},
        {"template_id", {"oneMinute"}},
        {"remind_template_id", {"companyRemind"}},
        {"alert_smtp_host", alerting},
        {"alert_mail_user", alerting},
        {"alert_mail_password", alerting},
        {"alert_mail_to", alerting},
        {"report_smtp_host", workbooks},
        {"report_mail_user", workbooks},
        {"report_mail_password", workbooks},
        {"report_mail_to", workbooks},
        {"lz_username", provider},
        {"lz_password", provider},
        {"lz_info_url", {"getLzProductList", "getLzProductDetail"}},
        {"lz_openapi_url", {"getLzProductPriceProduct", "getLzProductPriceData"}},
    };
  }());
  return *needs;
}

}  // namespace utils::config
