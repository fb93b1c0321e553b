/*
 * Finds the configuration file, loads it and derives the run mode and the HTTP address and port.
 * The run mode is settled before any Lookup, since Lookup reads that mode's section first and then
 * the keys outside any section.
 */
#include "platform/config/app_config.h"

#include <charconv>
#include <cstdlib>
#include <vector>

#include "platform/files/paths.h"

namespace platform::config {
namespace {

// The kernel's link names the running file whatever the working directory; argv0 is the fallback,
// taken relative to that directory.
std::string executableDir(const char* argv0) {
  std::string self = ReadSymlink("/proc/self/exe").value_or("");
  if (self.empty() && argv0) self = JoinPath(CurrentDir().value_or(""), argv0);
  return ParentPath(self);
}

std::string envOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

// An empty value in the mode's section counts as unset, so it cannot blank out a general one.
std::string AppConfig::Lookup(std::string_view key) const {
  if (std::string v = ini.Get(run_mode, key); !v.empty()) return v;
  return ini.Get("", key);
}

std::string SystemConfigDir() {
  const std::string dir = envOrEmpty(kSystemConfigDirEnv);
  return dir.empty() ? "/etc/orvane-task" : dir;
}

std::string StateDir() {
  const std::string dir = envOrEmpty(kStateDirEnv);
  return dir.empty() ? "/var/lib/orvane-task" : dir;
}

// The folder outranks the name: with mode "dev", conf/app.conf in the working directory comes
// before dev.app.conf beside the executable.
std::vector<std::string> ConfigFileCandidates(const char* argv0) {
  std::vector<std::string> names;
  if (std::string mode = envOrEmpty(kRunModeEnv); !mode.empty()) names.push_back(mode + ".app.conf");
  names.push_back("app.conf");
  std::vector<std::string> dirs;
  // A working directory removed under the process has no file in it; the search goes on beside the executable.
  if (const auto cwd = CurrentDir()) dirs.push_back(JoinPath(*cwd, "conf"));
  dirs.push_back(JoinPath(executableDir(argv0), "conf"));
  // On the installed machine a command typed in any folder finds the service's own configuration.
  dirs.push_back(SystemConfigDir());
  std::vector<std::string> files;
  for (const auto& dir : dirs) {
    for (const auto& name : names) files.push_back(JoinPath(dir, name));
  }
  return files;
}

std::string FindConfigFile(const char* argv0) {
  // Returned without a look at the disk, so a mistyped path is not silently replaced by a file
  // from the search.
  if (std::string named = envOrEmpty(kConfigFileEnv); !named.empty()) return named;
  for (const auto& file : ConfigFileCandidates(argv0)) {
    if (KindOf(file) == FileKind::Regular) return file;
  }
  return {};
}

std::string NoConfigFileText(const char* argv0) {
  std::string text = "no configuration file found; looked for:";
  const char* sep = " ";
  for (const auto& file : ConfigFileCandidates(argv0)) {
    text += sep + file;
    sep = ", ";
  }
  return text;
}

// Finding no file is not an error here: `path` stays empty and the settings come from an empty
// ini.
Result<AppConfig> LoadAppConfig(const char* argv0) {
  AppConfig app;
  app.path = FindConfigFile(argv0);
  if (!app.path.empty()) {
    auto loaded = IniFile::Load(app.path);
    if (loaded.err) return {{}, loaded.err};
    app.ini = std::move(loaded.value);
  }
  if (std::string mode = envOrEmpty(kRunModeEnv); !mode.empty()) {
    app.run_mode = mode;
  } else if (std::string mode = app.ini.Get("", "RunMode"); !mode.empty()) {
    app.run_mode = mode;
  }
  app.http_addr = app.Lookup("httpaddr");
  if (std::string port = app.Lookup("httpport"); !port.empty()) {
    int value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The end check refuses trailing characters: "80x" parses as 80 but stops before the x. 0 is
    // accepted, 65536 is not.
    if (ec != std::errc() || end != port.data() + port.size() || value < 0 || value > 65535) {
      return {{}, Error("httpport is not a port number: " + port)};
    }
    app.http_port = value;
  }
  return {std::move(app), {}};
}

}  // namespace platform::config
