#include "utils/config/config.h"

#include "platform/clock.h"
#include "platform/text.h"

namespace utils::config {

std::string RunMode;
std::string MYSQL_URL;
std::string MYSQL_URL_RDDP;
std::string MYSQL_URL_EDB;
std::string WxAppId;
std::string WxAppSecret;
std::string TemplateId;
std::string RemindTemplateId;
int AdminId = 0;
std::string RealName;

namespace {

platform::config::IniFile::Section settings;

void WriteConsoleLog(const std::string& message) {
  const auto t = platform::ToLocal(platform::Now());
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.millisecond);
  platform::WriteConsoleLine(std::string(stamp) + " [I]  " + message);
}

}  // namespace

platform::Error Init(const platform::config::IniFile& ini, std::string_view framework_run_mode) {
  RunMode = ini.Get(framework_run_mode, "run_mode");
  if (RunMode.empty()) RunMode = ini.Get("", "run_mode");

  auto section = ini.GetSection(RunMode);
  if (section.err) return platform::Error("配置文件读取错误 " + section.err.text());
  settings = std::move(section.value);
  WriteConsoleLog(RunMode + " 模式");

  MYSQL_URL = Setting("mysql_url");
  MYSQL_URL_RDDP = Setting("mysql_url_rddp");
  MYSQL_URL_EDB = Setting("mysql_url_edb");
  RealName = "超级管理员";
  AdminId = RunMode == "release" ? 0 : 11;
  WxAppId = Setting("wx_appid");
  WxAppSecret = Setting("wx_appsecret");
  TemplateId = Setting("template_id");
  RemindTemplateId = Setting("remind_template_id");
  return {};
}

std::string Setting(std::string_view key) {
  const auto it = settings.find(platform::AsciiLower(key));
  return it == settings.end() ? std::string() : it->second;
}

}  // namespace utils::config
