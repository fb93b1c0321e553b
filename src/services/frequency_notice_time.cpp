/*
 * Turns the text of a notice time into values the reminder runs can compare with the clock. A
 * caller first splits the text at its blanks, then passes the first part to the weekly or monthly
 * reader and the second to the time reader. Each step returns a value or an error and keeps no
 * state, so the caller must check the error before it indexes the parts. The whole notice time
 * travels along only to be quoted in error texts.
 */
#include "services/frequency_notice_time.h"

#include <cstdint>
#include <limits>

namespace services {
namespace {

// Keeps empty parts: two separators in a row, or one at either end, yield an empty string, so the
// result has at least one element.
std::vector<std::string> splitAt(std::string_view text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(sep, start)) != std::string_view::npos; start = at + 1) {
    parts.emplace_back(text.substr(start, at - start));
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

std::string trimBlanks(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(kBlanks) - first + 1));
}

std::string withoutDaySign(std::string_view s) {
  constexpr std::string_view kDay = "日";
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    // Compares the whole UTF-8 sequence of the sign, while other bytes are copied one at a time;
    // "15日" becomes "15".
    if (s.substr(i, kDay.size()) == kDay) {
      i += kDay.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

// a + b * unit, held at the ends of the range instead of overflowing: the parts have no range
// checks, and an absurd value must stay absurd (never due) rather than wrap into the day.
std::int64_t saturatedSum(std::int64_t a, std::int64_t b, std::int64_t unit) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t product = 0, sum = 0;
  if (__builtin_mul_overflow(b, unit, &product)) return b < 0 ? kMin : kMax;
  // A sum overflows only when both terms have the same sign, so the product's sign tells which end
  // was passed.
  if (__builtin_add_overflow(a, product, &sum)) return product < 0 ? kMin : kMax;
  return sum;
}

}  // namespace

platform::Result<std::int64_t> ReadInteger(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Read as the magnitude's negative, so that the most negative value fits as well.
  std::int64_t value = 0;
  // A lone sign or an empty text leaves no digits and is refused.
  bool ok = !digits.empty();
  for (char c : digits) {
    if (c < '0' || c > '9') {
      ok = false;
      break;
    }
    const int d = c - '0';
    // Checked before the multiplication, as signed overflow is undefined. With value
    // -922337203685477580 a next digit 8 still fits and gives INT64_MIN, but 9 is refused.
    if (value < (INT64_MIN + d) / 10) {
      return {{}, platform::Error("cannot read \"" + std::string(text) + "\" as an integer: out of range")};
    }
    value = value * 10 - d;
  }
  if (!ok) return {{}, platform::Error("cannot read \"" + std::string(text) + "\" as an integer")};
  // INT64_MIN has no positive counterpart, so negating it below would overflow.
  if (!negative && value == INT64_MIN) {
    return {{}, platform::Error("cannot read \"" + std::string(text) + "\" as an integer: out of range")};
  }
  return {negative ? value : -value, {}};
}

platform::Result<std::vector<std::string>> SplitNoticeTime(const std::string& noticeTime) {
  if (noticeTime.empty()) return {{}, platform::Error("NoticeTime 参数错误:NoticeTime is empty ")};
  std::vector<std::string> parts = splitAt(noticeTime, ' ');
  // Guarantees callers parts[0] and parts[1]; either may still be empty, as with a doubled blank,
  // and the later steps refuse that.
  if (parts.size() < 2) return {{}, platform::Error("NoticeTime 参数错误: " + noticeTime)};
  return {std::move(parts), {}};
}

platform::Result<std::string> NoticeWeekVal(const std::string& firstPart) {
  std::string weekVal = trimBlanks(firstPart);
  if (weekVal.empty()) return {{}, platform::Error("weekVal 参数错误: weekVal:" + weekVal)};
  return {std::move(weekVal), {}};
}

platform::Result<NoticeMonthDay> NoticeMonthVal(const std::string& firstPart, const std::string& noticeTime) {
  if (firstPart.empty()) {
    return {{}, platform::Error("NoticeTime 参数错误: NoticeTime:" + noticeTime + ";monthStr:" + firstPart)};
  }
  NoticeMonthDay monthDay;
  monthDay.text = trimBlanks(withoutDaySign(firstPart));
  if (monthDay.text.empty()) return {{}, platform::Error("weekVal 参数错误: monthVal:" + monthDay.text)};
  auto day = ReadInteger(monthDay.text);
  if (day.err) return {{}, day.err};
  monthDay.day = day.value;
  return {std::move(monthDay), {}};
}

platform::Result<std::int64_t> NoticeSecondsOfDay(const std::string& timeText, const std::string& noticeTime) {
  if (timeText.empty()) return {{}, platform::Error("noticeStr 参数错误: noticeStr:" + timeText)};
  const auto parts = splitAt(timeText, ':');
  if (parts.size() < 3) return {{}, platform::Error("NoticeTime 参数错误,noticeTime:" + noticeTime)};
  constexpr std::int64_t kUnits[3] = {3600, 60, 1};
  std::int64_t seconds = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    auto part = ReadInteger(parts[i]);
    if (part.err) return {{}, part.err};
    // For 10:30:00 the sum runs 36000, 37800, 37800.
    seconds = saturatedSum(seconds, part.value, kUnits[i]);
  }
  return {seconds, {}};
}

}  // namespace services
