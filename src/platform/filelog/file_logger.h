// A file logger over one rotating file: lines "2021/03/09 08:30:00.123 [I]  message\n" at the
// information level, configured by a JSON text such as {"filename":"./logs/app.log","maxdays":365}.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/filelog/log_stamp.h"
#include "platform/filelog/rotating_file_writer.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"

namespace platform::filelog {

// Init runs once, before other threads log; afterwards Info may be called from any thread (the writer
// does its own locking).
class FileLogger {
 public:
  // Keys: "filename" (required), "maxdays", "maxlines", "maxsize", "maxfiles" (highest sequence number),
  // "daily"; other keys (such as "color") are accepted and have no effect. A failure is reported on
  // standard error and returned; the logger then drops every line without notice.
  Error Init(std::string_view config);

  // One line at the information level. Only with at least one argument is `format` filled (%s, %d, %v);
  // without arguments it is written unchanged, so a "%s" in it stays.
  template <class... A>
  void Info(std::string_view format, const A&... args) {
    if (!writer_) return;
    if constexpr (sizeof...(A) == 0) {
      writeInfo(format);
    } else {
      writeInfo(Sprintf(format, args...));
    }
  }

  // One line at the information level whose message `append_message(std::string&)` appends straight to
  // the line after its stamp; `size_hint` is about the message's length. Nothing runs when the logger
  // has no file.
  template <class F>
  void InfoWith(size_t size_hint, F&& append_message) {
    if (!writer_) return;
    Line line = beginInfo(size_hint);
    append_message(line.text);
    endLine(line);
  }

  // The writer, or null when Init failed or has not run.
  RotatingFileWriter* writer() const { return writer_.get(); }

 private:
  // A line being built: its time, broken down once for the stamp and the writer's day test.
  struct Line {
    TimePoint at;
    LocalTime local;
    std::string text;
  };

  void writeInfo(std::string_view message);
  static Line beginInfo(size_t size_hint);
  void endLine(Line& line);

  std::unique_ptr<RotatingFileWriter> writer_;
};

// Reads the logger's JSON configuration into writer options; defaults are RotatingFileOptions' own.
Result<RotatingFileOptions> ParseFileLogConfig(std::string_view config);

}  // namespace platform::filelog
