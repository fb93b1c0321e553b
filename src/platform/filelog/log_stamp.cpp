/*
 * Formats log time stamps by writing digits over a fixed template, then appending only the part
 * the precision asks for.
 */
#include "platform/filelog/log_stamp.h"

namespace platform::filelog {
namespace {

// Fills from the right, padding with zeros: 7 at width 3 gives "007". Returns the position after
// the field.
char* putDigits(char* at, int value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
  return at + width;
}

}  // namespace

void AppendLogStamp(std::string& out, const LocalTime& local, StampPrecision precision) {
  char stamp[] = "0000/00/00 00:00:00.000";
  putDigits(&stamp[0], local.year, 4);
  putDigits(&stamp[5], local.month, 2);
  putDigits(&stamp[8], local.day, 2);
  putDigits(&stamp[11], local.hour, 2);
  putDigits(&stamp[14], local.minute, 2);
  const char* end = putDigits(&stamp[17], local.second, 2);
  // Without milliseconds `end` stays at offset 19, so the template's ".000" is cut off.
  if (precision == StampPrecision::kMilliseconds) end = putDigits(&stamp[20], local.millisecond, 3);
  out.append(stamp, static_cast<size_t>(end - stamp));
}

std::string FormatLogStamp(TimePoint t, StampPrecision precision) {
  std::string s;
  AppendLogStamp(s, ToLocal(t), precision);
  return s;
}

}  // namespace platform::filelog
