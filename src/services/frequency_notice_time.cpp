#include "services/frequency_notice_time.h"

#include <cstdint>
#include <limits>

namespace services {
namespace {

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
  if (__builtin_add_overflow(a, product, &sum)) return product < 0 ? kMin : kMax;
  return sum;
}

}  // namespace

platform::Result<std::int64_t> ReadInteger(std::string_view text) {
  platform::Result<std::int64_t> r;
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Read as the magnitude's negative, so that the most negative value fits as well.
  std::int64_t value = 0;
  bool ok = !digits.empty();
  for (char c : digits) {
    if (c < '0' || c > '9') {
      ok = false;
      break;
    }
    const int d = c - '0';
    if (value < (INT64_MIN + d) / 10) {
      r.err = platform::Error("cannot read \"" + std::string(text) + "\" as an integer: out of range");
      return r;
    }
    value = value * 10 - d;
  }
  if (!ok) {
    r.err = platform::Error("cannot read \"" + std::string(text) + "\" as an integer");
    return r;
  }
  if (!negative && value == INT64_MIN) {
    r.err = platform::Error("cannot read \"" + std::string(text) + "\" as an integer: out of range");
    return r;
  }
  r.value = negative ? value : -value;
  return r;
}

platform::Result<std::vector<std::string>> SplitNoticeTime(const std::string& noticeTime) {
  platform::Result<std::vector<std::string>> r;
  if (noticeTime.empty()) {
    r.err = platform::Error("NoticeTime 参数错误:NoticeTime is empty ");
    return r;
  }
  r.value = splitAt(noticeTime, ' ');
  if (r.value.size() < 2) r.err = platform::Error("NoticeTime 参数错误: " + noticeTime);
  return r;
}

platform::Result<std::string> NoticeWeekVal(const std::string& firstPart) {
  platform::Result<std::string> r;
  r.value = trimBlanks(firstPart);
  if (r.value.empty()) r.err = platform::Error("weekVal 参数错误: weekVal:" + r.value);
  return r;
}

platform::Result<NoticeMonthDay> NoticeMonthVal(const std::string& firstPart, const std::string& noticeTime) {
  platform::Result<NoticeMonthDay> r;
  if (firstPart.empty()) {
    r.err = platform::Error("NoticeTime 参数错误: NoticeTime:" + noticeTime + ";monthStr:" + firstPart);
    return r;
  }
  r.value.text = trimBlanks(withoutDaySign(firstPart));
  if (r.value.text.empty()) {
    r.err = platform::Error("weekVal 参数错误: monthVal:" + r.value.text);
    return r;
  }
  auto day = ReadInteger(r.value.text);
  r.err = day.err;
  r.value.day = day.value;
  return r;
}

platform::Result<std::int64_t> NoticeSecondsOfDay(const std::string& timeText, const std::string& noticeTime) {
  platform::Result<std::int64_t> r;
  if (timeText.empty()) {
    r.err = platform::Error("noticeStr 参数错误: noticeStr:" + timeText);
    return r;
  }
  const auto parts = splitAt(timeText, ':');
  if (parts.size() < 3) {
    r.err = platform::Error("NoticeTime 参数错误,noticeTime:" + noticeTime);
    return r;
  }
  constexpr std::int64_t kUnits[3] = {3600, 60, 1};
  for (std::size_t i = 0; i < 3; ++i) {
    auto part = ReadInteger(parts[i]);
    if (part.err) {
      r.err = part.err;
      return r;
    }
    r.value = saturatedSum(r.value, part.value, kUnits[i]);
  }
  return r;
}

}  // namespace services
