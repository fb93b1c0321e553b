#include "platform/filelog/rotating_file_writer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/background/background.h"
#include "platform/files/paths.h"
#include "platform/files/write_all.h"
#include "platform/secrets/secrets.h"
#include "platform/text/console.h"
#include "platform/text/text.h"

namespace platform::filelog {
namespace {

namespace fs = std::filesystem;

// Small enough to come from the heap's free room and leave no mark on it: a block the size of a
// mapping of its own (a mebibyte, say) raises the allocator's mapping threshold once it is given back,
// and the next such block then stays resident in the heap for the life of the process.
constexpr size_t kCountBlock = 64 * 1024;

void report(const std::string& text) { WriteErrorLine(text); }

std::string errnoText(int err) { return std::strerror(err); }

// Line feeds in the open file, read from its start in blocks (a full-size log is counted in tens of
// milliseconds); through the descriptor, since another process may rename the name meanwhile. The
// block is not cleared first: only what a read fills is touched.
Result<int64_t> countLines(int fd, const std::string& p) {
  const auto buf = std::make_unique_for_overwrite<char[]>(kCountBlock);
  int64_t count = 0;
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buf.get(), kCountBlock, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {0, Error("read " + p + ": " + errnoText(errno))};
    if (n == 0) break;
    at += n;
    const char* end = buf.get() + n;
    for (const char* c = buf.get(); (c = static_cast<const char*>(std::memchr(c, '\n', end - c))) != nullptr; ++c) {
      ++count;
    }
  }
  return {count, Error()};
}

TimePoint mtimeOf(const struct stat& st) {
  return TimePoint(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

void reportWalk(const fs::path& p, const std::string& reason) {
  report(Sprintf("Unable to delete old log '%s', error: %v\n", p.string(), reason));
}

struct CleanupRule {
  std::string prefix;
  std::string suffix;
  TimePoint cutoff;
  bool matches(const std::string& name, const struct stat& st) const {
    return name.starts_with(prefix) && name.ends_with(suffix) && mtimeOf(st) < cutoff;
  }
};

// Symbolic links below the root are not followed: a link is itself a non-folder entry.
void removeOldIn(const fs::path& dir, const CleanupRule& rule) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return reportWalk(dir, ec.message());
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return reportWalk(dir, ec.message());
    const fs::path& p = it->path();
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT) reportWalk(p, errnoText(errno));  // a file gone meanwhile is no failure
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      removeOldIn(p, rule);
    } else if (rule.matches(p.filename().string(), st)) {
      fs::remove(p, ec);  // failures to remove are ignored
    }
  }
  if (ec) reportWalk(dir, ec.message());
}

// An exclusive lock on the folder of `name`, released when the result goes; without it (the folder
// cannot be opened) the rename below still replaces nothing.
OwnedFd lockFolderOf(const fs::path& name) {
  const fs::path dir = name.has_parent_path() ? name.parent_path() : fs::path(".");
  OwnedFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) (void)::flock(fd.get(), LOCK_EX);
  return fd;
}

enum class ActiveFile { kOurs, kRotatedElsewhere, kGone };

// Whether the active name still names the file open on `fd`.
ActiveFile activeFileState(int fd, const fs::path& name) {
  struct stat named;
  if (::lstat(name.c_str(), &named) != 0) return ActiveFile::kGone;
  struct stat ours;
  if (fd < 0 || ::fstat(fd, &ours) != 0) return ActiveFile::kOurs;
  return ours.st_dev == named.st_dev && ours.st_ino == named.st_ino ? ActiveFile::kOurs : ActiveFile::kRotatedElsewhere;
}

// Renames `from` to `to` unless `to` exists; errno EEXIST when it does. Where the file system has no
// such rename, a hard link and an unlink do the same.
int renameNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) return errno;
  return 0;
}

struct RenameOutcome {
  fs::path to{};
  bool no_free_name = false;
  std::string failure{};
};

// The first free sequence number of the day of `when`, taken by the rename itself.
RenameOutcome renameToFreeName(const fs::path& name, TimePoint when, int max_sequence) {
  for (int n = 1; n <= max_sequence; ++n) {
    const fs::path candidate = RotatedName(name, when, n);
    const int err = renameNoReplace(name, candidate);
    if (err == 0) return {.to = candidate};
    if (err != EEXIST) {
      return {.to = candidate,
              .failure = "Rotate: rename " + name.string() + " to " + candidate.string() + ": " + errnoText(err)};
    }
  }
  return {.no_free_name = true};
}

}  // namespace

fs::path RotatedName(const fs::path& filename, TimePoint when, int n) {
  const std::string ext = filename.extension().string();
  std::string base = filename.string();
  base.resize(base.size() - ext.size());
  char seq[16];
  std::snprintf(seq, sizeof seq, "%03d", n);
  return base + "." + FormatDate(ToLocal(when).date()) + "." + seq + ext;
}

void RemoveOldFiles(const fs::path& filename, int max_days, TimePoint now) {
  std::error_code ec;
  fs::path resolved = fs::canonical(filename, ec);
  if (ec) resolved = filename;
  fs::path dir = resolved.parent_path();
  if (dir.empty()) dir = ".";
  const CleanupRule rule{filename.stem().string(), filename.extension().string(),
                         now - std::chrono::hours(24) * max_days};
  removeOldIn(dir, rule);
}

namespace {
RotatingFileOptions withClock(RotatingFileOptions o) {
  if (!o.clock) o.clock = ProcessTime();
  return o;
}
}  // namespace

RotatingFileWriter::RotatingFileWriter(Passkey, RotatingFileOptions options)
    : options_(withClock(std::move(options))), waiter_(options_.clock->NewWaiter()) {}

Result<std::unique_ptr<RotatingFileWriter>> RotatingFileWriter::Open(RotatingFileOptions options) {
  if (options.filename.empty()) return {nullptr, Error("empty log file name")};
  auto w = std::make_unique<RotatingFileWriter>(Passkey{}, std::move(options));
  {
    std::lock_guard lock(w->mu_);
    if (Error err = w->openLocked()) return {nullptr, err};
  }
  if (w->options_.daily) w->timer_ = std::thread(&RotatingFileWriter::timerLoop, w.get());
  return {std::move(w), Error()};
}

RotatingFileWriter::~RotatingFileWriter() {
  {
    std::lock_guard lock(timer_mu_);
    stop_ = true;
  }
  waiter_->Wake();
  if (timer_.joinable()) timer_.join();
  std::lock_guard lock(mu_);
  closeLocked();
}

int64_t RotatingFileWriter::lines() const {
  std::lock_guard lock(mu_);
  return lines_;
}

int64_t RotatingFileWriter::size() const {
  std::lock_guard lock(mu_);
  return size_;
}

Error RotatingFileWriter::openLocked() {
  const std::string& name = options_.filename;
  if (const std::string dir = ParentPath(name); !dir.empty()) {
    if (Error err = CreateDirectories(dir))
      return Error("create folder " + dir + ": " + err.text());  // 0777 less the umask
  }
  // Read as well as written: the line count at opening reads through this descriptor.
  OwnedFd fd(::open(name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, options_.file_mode));
  if (!fd) return Error("open " + name + ": " + errnoText(errno));
  if (::fchmod(fd.get(), options_.file_mode) != 0) report("chmod " + name + ": " + errnoText(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Error("stat " + name + ": " + errnoText(errno));
  int64_t lines = 0;
  if (st.st_size > 0) {
    auto counted = countLines(fd.get(), name);
    if (counted.err) return counted.err;
    lines = counted.value;
  }
  fd_ = std::move(fd);  // closes the file open until now, if any
  size_ = st.st_size;
  lines_ = lines;
  open_time_ = options_.clock->Now();
  open_day_ = ToLocal(open_time_).day;
  if (options_.daily) setDeadline(open_time_);
  return Error();
}

void RotatingFileWriter::closeLocked() { fd_.reset(); }

bool RotatingFileWriter::limitReachedLocked() const {
  return (options_.max_lines > 0 && lines_ >= options_.max_lines) ||
         (options_.max_size > 0 && size_ >= options_.max_size);
}

bool RotatingFileWriter::rotationDueLocked(const Moment& when) const {
  return limitReachedLocked() || (options_.daily && when.local_day != open_day_);
}

// Another process may write the same file (a one-off run beside the service) and rotate it at the
// same moment. The rotations are serialised by a lock on the folder, held until the new file exists;
// a file that no longer bears the active name was rotated by the other process, and is only reopened;
// and the rename never replaces an existing file, so a name the other process took moves us on to the
// next number.
void RotatingFileWriter::rotateLocked(const Moment& when) {
  const std::string& name = options_.filename;
  std::string failure;
  const OwnedFd folder_lock = lockFolderOf(name);
  switch (activeFileState(fd_.get(), name)) {
    case ActiveFile::kGone:
      failure = "Rotate: " + name + " no longer exists";
      break;
    case ActiveFile::kRotatedElsewhere:
      break;
    case ActiveFile::kOurs: {
      const RenameOutcome moved = renameToFreeName(name, when.at, options_.max_sequence);
      if (moved.no_free_name) {
        // The active file stays open and in use; the next line tries again.
        report(Sprintf("Rotate: Cannot find free log number to rename %s", name));
        return;
      }
      if (!moved.failure.empty()) {
        failure = moved.failure;
      } else if (::chmod(moved.to.c_str(), options_.rotated_mode) != 0) {
        failure = "Rotate: chmod " + moved.to.string() + ": " + errnoText(errno);
      }
      break;
    }
  }
  if (Error err = openLocked()) {
    closeLocked();
    reopen_failed_at_ = when;
    reopen_error_ = err.text();
    report("Rotate: reopen " + name + ": " + reopen_error_);
  }
  startCleanup();
  if (!failure.empty()) report(failure);
}

// After a failed reopening the file is tried again at most once a second, or at once on a new day,
// not at every line: the rotation, its reports and its folder walk ran once already.
bool RotatingFileWriter::reopenDueLocked(const Moment& when) const {
  return !reopen_failed_at_ || when.at - reopen_failed_at_->at >= std::chrono::seconds(1) ||
         when.local_day != reopen_failed_at_->local_day;
}

// Without a file the line goes to standard error whole, as a failed write's report, so it is not lost.
Error RotatingFileWriter::lineWithoutFileLocked(std::string_view line, const Moment& when) {
  if (reopenDueLocked(when)) {
    if (Error err = openLocked()) {
      reopen_failed_at_ = when;  // reported once already, at the rotation
    } else {
      reopen_failed_at_.reset();
      return Error();
    }
  }
  Error err("write " + options_.filename + ": not open (" + reopen_error_ + ")");
  report(err.text() + ": " + std::string(line));
  return err;
}

Error RotatingFileWriter::writeLocked(std::string_view line) {
  if (const int failed = WriteAll(fd_.get(), line)) {
    Error err("write " + options_.filename + ": " + errnoText(failed));
    report(err.text());
    return err;
  }
  lines_ += 1;
  size_ += static_cast<int64_t>(line.size());
  return Error();
}

Error RotatingFileWriter::WriteLine(std::string_view line, TimePoint when) {
  return WriteLine(line, when, ToLocal(when));
}

// The one writer of the task log and the query log: no registered secret reaches either file.
Error RotatingFileWriter::WriteLine(std::string_view raw_line, TimePoint when, const LocalTime& local_when) {
  return writeScrubbed(secrets::Scrub(raw_line), when, local_when);
}

Error RotatingFileWriter::WriteOwnLine(std::string& line, TimePoint when, const LocalTime& local_when) {
  secrets::ScrubInPlace(line);
  return writeScrubbed(line, when, local_when);
}

Error RotatingFileWriter::writeScrubbed(std::string_view line, TimePoint when, const LocalTime& local_when) {
  const Moment moment{when, local_when.day};
  // One lock for the rotation test and the write together: the test is a few comparisons.
  std::lock_guard lock(mu_);
  if (!fd_) {
    if (Error err = lineWithoutFileLocked(line, moment)) return err;
  } else if (rotationDueLocked(moment)) {
    rotateLocked(moment);
    if (!fd_) return lineWithoutFileLocked(line, moment);
  }
  return writeLocked(line);
}

void RotatingFileWriter::midnightCheck() {
  std::lock_guard lock(mu_);
  if (!fd_) return;  // a failed reopening is retried by the next line
  const TimePoint now = options_.clock->Now();
  const Moment moment{now, ToLocal(now).day};
  if (rotationDueLocked(moment)) rotateLocked(moment);
}

void RotatingFileWriter::setDeadline(TimePoint opened) {
  // The first local midnight after the opening, a hair past it so the day has surely changed.
  const TimePoint midnight = FromLocal(ToLocal(opened + std::chrono::hours(24)).date());
  {
    std::lock_guard lock(timer_mu_);
    deadline_ =
        midnight + std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(100));
  }
  waiter_->Wake();  // the timer may be waiting for an older deadline
}

std::optional<TimePoint> RotatingFileWriter::nextDeadline() {
  std::lock_guard lock(timer_mu_);
  if (stop_) return std::nullopt;
  // Without a deadline (the last opening failed) the timer waits for the next opening's Wake.
  return deadline_.value_or(options_.clock->Now() + std::chrono::hours(24 * 365));
}

void RotatingFileWriter::timerLoop() {
  while (const std::optional<TimePoint> deadline = nextDeadline()) {
    (void)waiter_->WaitUntil(*deadline);  // woken or not, the deadline below decides
    {
      std::lock_guard lock(timer_mu_);
      if (stop_) return;
      if (deadline_ != deadline || options_.clock->Now() < *deadline) continue;
      deadline_.reset();  // a fresh opening sets the next one
    }
    midnightCheck();
  }
}

void RotatingFileWriter::startCleanup() const {
  background::Start([filename = options_.filename, days = options_.max_days, now = options_.clock->Now()] {
    RemoveOldFiles(filename, days, now);
  });
}

}  // namespace platform::filelog
