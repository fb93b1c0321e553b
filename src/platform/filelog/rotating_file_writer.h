// One rotating log file: rotation by day, line count and size to dated sequence names
// (<base>.YYYY-MM-DD.NNN<ext>), explicit file modes, a midnight timer and removal of old rotated files.
// Writes are synchronous in the caller's thread. Every failure is reported on standard error; none stops
// the caller.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/error.h"
#include "platform/files/owned_fd.h"
#include "platform/time/clock.h"
#include "platform/time/time_source.h"

namespace platform::filelog {

struct RotatingFileOptions {
  std::string filename;
  bool daily = true;               // also rotate when a line's day of the month differs from the opening day
  int max_days = 7;                // rotated files older than this many days are removed at each rotation
  int64_t max_lines = 10'000'000;  // 0: no line limit
  int64_t max_size = 268'435'456;  // bytes; 0: no size limit
  int max_sequence = 999;          // highest NNN of a rotated name per date
  mode_t file_mode = 0660;         // set explicitly after opening, whatever the umask
  mode_t rotated_mode = 0440;
  // The opening time, the midnight timer and the clean-up read this clock; none means the process's time.
  std::shared_ptr<platform::TimeSource> clock;
};

// Used from many threads. `mu_` guards the file, the counts, the opening day and time and the state of a
// failed reopening; a line takes it once, for its rotation test and its write together. `timer_mu_`
// guards the timer's deadline and its stop flag; it is taken after `mu_`, never before.
class RotatingFileWriter {
  struct Passkey {};

 public:
  // Creates the folder, opens (or creates) the file, takes its counts and starts the midnight timer.
  static Result<std::unique_ptr<RotatingFileWriter>> Open(RotatingFileOptions options);
  ~RotatingFileWriter();
  RotatingFileWriter(const RotatingFileWriter&) = delete;
  RotatingFileWriter& operator=(const RotatingFileWriter&) = delete;

  // Writes `line` (ending with its own line feed) in one write, rotating first when due; `when` is the
  // line's time stamp and also the time of such a rotation.
  Error WriteLine(std::string_view line, TimePoint when);
  // The same for a caller that broke `when` down in local time already, for the line's stamp: the daily
  // rotation's test reads that day instead of converting the time again.
  Error WriteLine(std::string_view line, TimePoint when, const LocalTime& local_when);
  // The same for a line the caller made and gives up: the secrets are masked in its own buffer, so a
  // line without any is written without a copy. `line` is left in an unspecified state.
  Error WriteOwnLine(std::string& line, TimePoint when, const LocalTime& local_when);

  const RotatingFileOptions& options() const { return options_; }
  int64_t lines() const;
  int64_t size() const;

  RotatingFileWriter(Passkey, RotatingFileOptions options);  // through Open only

 private:
  // A line's time with its local day of the month, the daily rotation's test.
  struct Moment {
    TimePoint at;
    int local_day = 0;
  };

  Error openLocked();
  void closeLocked();
  bool limitReachedLocked() const;
  bool rotationDueLocked(const Moment& when) const;
  bool reopenDueLocked(const Moment& when) const;
  Error lineWithoutFileLocked(std::string_view line, const Moment& when);
  void rotateLocked(const Moment& when);
  Error writeLocked(std::string_view line);
  Error writeScrubbed(std::string_view line, TimePoint when, const LocalTime& local_when);
  void midnightCheck();
  void setDeadline(TimePoint opened);
  std::optional<TimePoint> nextDeadline();
  void timerLoop();
  void startCleanup() const;

  const RotatingFileOptions options_;     // `clock` always set
  const std::unique_ptr<Waiter> waiter_;  // the midnight timer's, on `options_.clock`

  mutable std::mutex mu_;
  OwnedFd fd_;
  int64_t lines_ = 0;
  int64_t size_ = 0;
  int open_day_ = 0;
  TimePoint open_time_;
  // Set while the file could not be opened again after a rotation: the last attempt and its error.
  std::optional<Moment> reopen_failed_at_;
  std::string reopen_error_;

  std::mutex timer_mu_;
  std::optional<TimePoint> deadline_;
  bool stop_ = false;
  std::thread timer_;
};

// The rotated name for a rotation at `when` with sequence `n`: ./logs/app.log -> ./logs/app.2021-03-10.001.log
std::filesystem::path RotatedName(const std::filesystem::path& filename, TimePoint when, int n);

// Removes, below the folder of `filename` (symbolic links resolved), every non-folder whose name starts
// with the file's base name and ends with its extension and that was last modified more than `max_days`
// days before `now`. Removal failures are ignored; a failing walk is reported on standard error.
void RemoveOldFiles(const std::filesystem::path& filename, int max_days, TimePoint now);

}  // namespace platform::filelog
