#include "platform/filelog/file_logger.h"

#include <nlohmann/json.hpp>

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

}  // namespace

Result<RotatingFileOptions> ParseFileLogConfig(std::string_view config) {
  const nlohmann::json j = nlohmann::json::parse(config, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return {{}, Error("config is not a JSON object: " + std::string(config))};
  RotatingFileOptions o;
  std::string filename;
  for (Error err : {readKey(j, "filename", filename), readKey(j, "maxdays", o.max_days),
                    readKey(j, "maxlines", o.max_lines), readKey(j, "maxsize", o.max_size),
                    readKey(j, "maxfiles", o.max_sequence), readKey(j, "daily", o.daily)}) {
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

void FileLogger::writeInfo(std::string_view message) {
  const TimePoint now = Now();
  std::string line = FormatLogStamp(now);
  line.reserve(line.size() + 6 + message.size() + 1);
  line += " [I]  ";
  line += message;
  line += '\n';
  (void)writer_->WriteLine(line, now);  // the writer reports its own failures on stderr
}

}  // namespace platform::filelog
