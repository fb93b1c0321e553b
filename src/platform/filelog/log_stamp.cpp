#include "platform/filelog/log_stamp.h"

namespace platform::filelog {
namespace {

void putDigits(char* at, int value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string FormatLogStamp(TimePoint t, StampPrecision precision) {
  const LocalTime lt = ToLocal(t);
  std::string s = "0000/00/00 00:00:00.000";
  putDigits(&s[0], lt.year, 4);
  putDigits(&s[5], lt.month, 2);
  putDigits(&s[8], lt.day, 2);
  putDigits(&s[11], lt.hour, 2);
  putDigits(&s[14], lt.minute, 2);
  putDigits(&s[17], lt.second, 2);
  if (precision == StampPrecision::kSeconds) {
    s.resize(19);
  } else {
    putDigits(&s[20], lt.millisecond, 3);
  }
  return s;
}

}  // namespace platform::filelog
