#include "utils/file_log.h"

#include <memory>

namespace utils {
namespace {

platform::filelog::FileLogger& processFileLog() {
  static platform::filelog::FileLogger* const log = std::make_unique<platform::filelog::FileLogger>().release();
  return *log;
}

}  // namespace

platform::filelog::FileLogger& FileLog = processFileLog();

void InitFileLog() { (void)FileLog.Init(kFileLogConfig); }  // Init reports its own failure

}  // namespace utils
