#include "platform/filelog/file_logger.h"

#include <climits>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/text/console.h"

namespace platform::filelog {
namespace {

template <class T>
Error readKey(const nlohmann::json& j, const char* key, T& out) {
  const auto it = j.find(key);
  if (it == j.end()) return Error();
  try {
    out = it->get<T>();
  } catch (const nlohmann::json::exception& e) {
    return Error(std::string("config key \"") + key + "\": " + e.what());
  }
  return Error();
}

// The local time of a line, its second worked out once per thread: lines come by the thousand in a
// second, and each localtime_r takes the C library's zone lock and walks the zone's transitions. The
// zone as tzset last set it (its names, offset and summer-time flag) is part of the key, so a change
// of zone is seen at the next line, as ToLocal sees it.
LocalTime lineTime(TimePoint at) {
  struct Second {
    std::int64_t seconds = LLONG_MIN;
    const char* names[2] = {nullptr, nullptr};
    long offset = 0;
    int summer = 0;
    LocalTime local;
  };
  thread_local Second last;
  const auto since = at.time_since_epoch();
  const auto whole = std::chrono::floor<std::chrono::seconds>(since);
  const std::int64_t seconds = whole.count();
  if (seconds != last.seconds || tzname[0] != last.names[0] || tzname[1] != last.names[1] || timezone != last.offset ||
      daylight != last.summer) [[unlikely]] {
    last.local = ToLocal(at);
    // Read after the conversion, which sets the zone up on its first use.
    last.seconds = seconds;
    last.names[0] = tzname[0];
    last.names[1] = tzname[1];
    last.offset = timezone;
    last.summer = daylight;
    return last.local;
  }
  LocalTime local = last.local;
  local.millisecond = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(since - whole).count());
  return local;
}

}  // namespace

Result<RotatingFileOptions> ParseFileLogConfig(std::string_view config) {
  const nlohmann::json j = nlohmann::json::parse(config, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return {{}, Error("config is not a JSON object: " + std::string(config))};
  RotatingFileOptions o;
  std::string filename;
  for (Error err :
       {readKey(j, "filename", filename), readKey(j, "maxdays", o.max_days), readKey(j, "maxlines", o.max_lines),
        readKey(j, "maxsize", o.max_size), readKey(j, "maxfiles", o.max_sequence), readKey(j, "daily", o.daily)}) {
    if (err) return {{}, err};
  }
  if (filename.empty()) return {{}, Error("config has no \"filename\": " + std::string(config))};
  o.filename = filename;
  return {o, Error()};
}

Error FileLogger::Init(std::string_view config) {
  writer_.reset();
  auto options = ParseFileLogConfig(config);
  Error err = options.err;
  if (!err) {
    auto opened = RotatingFileWriter::Open(options.value);
    err = opened.err;
    writer_ = std::move(opened.value);
  }
  if (err) WriteErrorLine("FileLogger: set-up of the file output failed: " + err.text());
  return err;
}

FileLogger::Line FileLogger::beginInfo(size_t size_hint) {
  constexpr std::string_view kLevel = " [I]  ";
  constexpr size_t kStampSize = 23;
  Line line;
  line.at = Now();
  line.local = lineTime(line.at);
  line.text.reserve(kStampSize + kLevel.size() + size_hint + 1);
  AppendLogStamp(line.text, line.local);
  line.text += kLevel;
  return line;
}

void FileLogger::endLine(Line& line) {
  line.text += '\n';
  (void)writer_->WriteOwnLine(line.text, line.at, line.local);  // the writer reports its own failures on stderr
}

void FileLogger::writeInfo(std::string_view message) {
  InfoWith(message.size(), [message](std::string& text) { text += message; });
}

}  // namespace platform::filelog
