#include "tovrel_tools/log/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/base/no_destructor.h"
#include "platform/filelog/log_stamp.h"
#include "platform/files/paths.h"
#include "platform/files/write_all.h"
#include "platform/secrets/secrets.h"
#include "platform/text/console.h"

namespace tovrel_tools::log {
namespace {

// "2021/03/09 08:30:00 ": the header's date and time, no fraction of a second.
std::string entryStamp(platform::TimePoint t) {
  return platform::filelog::FormatLogStamp(t, platform::filelog::StampPrecision::kSeconds) + " ";
}

constexpr mode_t kFileMode = 0660;

std::string sourceTag(int line) {
  constexpr std::string_view file = __FILE__;
  return std::string(file.substr(file.rfind('/') + 1)) + ":" + std::to_string(line) + ": ";
}

void reportError(const std::string& text, platform::TimePoint now) {
  platform::WriteErrorLine(entryStamp(now) + "logerror:" + text);
}

}  // namespace

void LineWriter::Output(std::string_view source_tag, std::string_view text, platform::TimePoint when) const {
  if (fd_ < 0) return;
  std::string entry = entryStamp(when);
  entry += source_tag;
  entry += text;
  platform::secrets::ScrubInPlace(entry);
  (void)platform::WriteAll(fd_, entry);  // a failed entry is dropped without notice
}

std::string FormatDateText(std::string_view dateFormat, platform::TimePoint t) {
  if (dateFormat.empty()) return {};
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  const std::string form(dateFormat);
  char buf[256];
  const size_t n = std::strftime(buf, sizeof buf, form.c_str(), &tm);
  return std::string(buf, n);
}

File createOrOpenFile(std::string_view fileDir, std::string_view name, platform::TimePoint now) {
  const std::string folder = std::string(fileDir) + "/" + FormatDateText("%Y%m", now) + "/";
  (void)platform::CreateDirectories(folder);  // a failure shows up at the open below
  const std::string path = folder + std::string(name);
  // Request and response bodies are not for every local user: 0660 like the task log, whatever the umask.
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
  if (fd < 0) fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  if (fd >= 0) (void)::fchmod(fd, kFileMode);  // a file that cannot be narrowed is still written
  if (fd < 0) {
    reportError("open " + path + ": " + std::strerror(errno), now);
    return File();
  }
  return File(fd);
}

std::unique_ptr<Log> Init(std::string_view dateFormat, std::string_view fileDir,
                          std::shared_ptr<platform::TimeSource> clock) {
  auto log = std::make_unique<Log>();
  if (clock) log->clock = std::move(clock);
  log->dateFormat = dateFormat;
  log->fileDir = fileDir;
  const platform::TimePoint now = log->clock->Now();
  log->date = FormatDateText(log->dateFormat, now);
  log->file = createOrOpenFile(log->fileDir, log->date + ".log", now);
  log->logger = LineWriter(log->file.get());
  return log;
}

void Log::checkDate() {
  std::lock_guard<std::mutex> lock(mu);
  const platform::TimePoint now = clock->Now();
  checkDateLocked(FormatDateText(dateFormat, now), now);
}

void Log::checkDateLocked(const std::string& now_date, platform::TimePoint now) {
  if (now_date == date) return;  // another thread made the change already
  logger = LineWriter();
  file = File();
  date = now_date;
  file = createOrOpenFile(fileDir, date + ".log", now);
  logger = LineWriter(file.get());
}

void Log::writeEntry(const std::vector<std::string>& values) {
  std::string text = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ' ';
    text += values[i];
  }
  text += "] \n\n";
  const platform::TimePoint now = clock->Now();
  std::lock_guard<std::mutex> lock(mu);
  if (const std::string now_date = FormatDateText(dateFormat, now); now_date != date) checkDateLocked(now_date, now);
  // Every entry passes through this one statement, so the tag is the same on all of them.
  static platform::NoDestructor<const std::string> tag(sourceTag(__LINE__ + 1));
  logger.Output(*tag, text, now);
}

namespace {
// Never destroyed, nor is any log opened before (a test may open it again): threads of detached task
// runs may still write while the process exits.
std::atomic<Log*> processLog{nullptr};

std::vector<std::unique_ptr<Log>>& openedLogs() {
  static platform::NoDestructor<std::vector<std::unique_ptr<Log>>> logs;
  return *logs;
}
}  // namespace

Log& Logger() {
  if (Log* l = processLog.load(std::memory_order_acquire)) return *l;
  static platform::NoDestructor<Log> unopened;
  return *unopened;
}

void InitRequestLog() {
  openedLogs().push_back(Init(kRequestDateFormat, kDefaultFileDir));  // at start-up, on one thread
  processLog.store(openedLogs().back().get(), std::memory_order_release);
}

}  // namespace tovrel_tools::log
