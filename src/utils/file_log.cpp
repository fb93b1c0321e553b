#include "utils/file_log.h"

#include "platform/base/no_destructor.h"

namespace utils {
namespace {

platform::filelog::FileLogger& processFileLog() {
  static platform::NoDestructor<platform::filelog::FileLogger> log;
  return *log;
}

}  // namespace

platform::filelog::FileLogger& FileLog = processFileLog();

void InitFileLog() { (void)FileLog.Init(kFileLogConfig); }  // Init reports its own failure

}  // namespace utils
