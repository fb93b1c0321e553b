// The request log: one file per day under month folders, one entry per provider request.
// Log is used from several threads: `mu` guards `date`, `file` and `logger` (the day change and every
// entry are serialised under it).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/owned_fd.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
#include "platform/time/time_source.h"

namespace tovrel_tools::log {

using File = platform::OwnedFd;  // an empty one is "none"

// Writes whole entries to a file it does not own: the header (date, time, source tag) then the text.
class LineWriter {
 public:
  LineWriter() = default;
  explicit LineWriter(int fd) : fd_(fd) {}
  void Output(std::string_view source_tag, std::string_view text, platform::TimePoint when) const;

 private:
  int fd_ = -1;
};

// A strftime date form; the default prints the eight-digit date.
inline constexpr std::string_view kDefaultDateFormat = "%Y%m%d";
inline constexpr std::string_view kDefaultFileDir = "./tovrellog/";
// The form of the process's own request log: eight-digit date then ".http".
inline constexpr std::string_view kRequestDateFormat = "%Y%m%d.http";

struct Log {
  std::string date;        // the current date text; names the open file
  File file;               // the open file, or none when opening failed
  LineWriter logger;       // bound to `file`
  std::string dateFormat;  // date form of file names
  std::string fileDir;     // base folder
  std::shared_ptr<platform::TimeSource> clock = platform::ProcessTime();
  std::mutex mu;

  template <class... V>
  void Println(const V&... values) {
    writeEntry(std::vector<std::string>{platform::ToText(values)...});
  }

  // Moves the log to the file of the current day when the day has changed.
  void checkDate();

 private:
  void writeEntry(const std::vector<std::string>& values);
  void checkDateLocked(const std::string& now_date, platform::TimePoint now);
};

// Opens the file of the current day of `clock` (none: the process's time). The result always holds a Log;
// its file is none when opening failed.
std::unique_ptr<Log> Init(std::string_view dateFormat = kDefaultDateFormat, std::string_view fileDir = kDefaultFileDir,
                          std::shared_ptr<platform::TimeSource> clock = nullptr);

// Month folder under `fileDir` for the time `now`, then opens or creates `name` in it with mode 0660;
// none on failure
// (reported on standard error).
File createOrOpenFile(std::string_view fileDir, std::string_view name, platform::TimePoint now = platform::Now());

// Formats `t` in local time with a strftime form.
std::string FormatDateText(std::string_view dateFormat, platform::TimePoint t);

// The process-wide request log. Until InitRequestLog has run it drops every entry.
Log& Logger();
// Opens the process-wide request log under ./tovrellog/ (at start-up, before any task runs).
void InitRequestLog();

}  // namespace tovrel_tools::log
