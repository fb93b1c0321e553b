// The time of day of notice times: signed parts without range checks, later parts ignored, and
// absurd values kept absurd instead of wrapping into the day.
#include "services/frequency_notice_time.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(NoticeTimeTest, TimeOfDayInSecondsOrTheReadingError) {
  struct Case {
    const char* text;
    long long seconds;  // when no error
    const char* err;    // "" for none
  };
  constexpr auto kMax = std::numeric_limits<long long>::max();
  const std::vector<Case> cases = {
      {"10:30:00", 37800, ""},
      {"+10:-1:5", 35945, ""},       // signs are allowed, ranges are not checked
      {"23:59:00:junk", 86340, ""},  // parts after the third are ignored
      {"00:00:-60", -60, ""},
      {"9223372036854775807:0:0", kMax, ""},  // held at the end of the range, never due
      {"10:30", 0, "NoticeTime 参数错误,noticeTime:N"},
      {"10::00", 0, "cannot read \"\" as an integer"},
      {"1 0:30:00", 0, "cannot read \"1 0\" as an integer"},
      {"10:30:9223372036854775808", 0, "cannot read \"9223372036854775808\" as an integer: out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = services::NoticeSecondsOfDay(c.text, "N");
    EXPECT_EQ(r.err.text(), c.err);
    if (!r.err) {
      EXPECT_EQ(r.value, c.seconds);
    }
  }
}

TEST(NoticeTimeTest, DayOfTheMonthWithoutItsSigns) {
  auto day = services::NoticeMonthVal("日05日", "日05日 10:00:00");
  ASSERT_FALSE(day.err) << day.err.text();
  EXPECT_EQ(day.value.text, "05");
  EXPECT_EQ(day.value.day, 5);
  EXPECT_EQ(services::ReadInteger("-9223372036854775808").value, std::numeric_limits<long long>::min());
}

}  // namespace
