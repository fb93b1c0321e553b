/*
 * Tests the random string helpers by what they produce, since the output itself cannot be
 * predicted: length, permitted characters, and whether enough draws reach the full alphabet. A
 * last test draws from several threads at once.
 */
#include "utils/random.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace utils {
namespace {

const std::string kFull = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!@#$%^&*";
const std::string kSigns = "!@#$%^&*";

TEST(RandomTest, GetRandStringDrawsTheWholeSeventyEntryAlphabet) {
  SeedRandom();
  std::set<char> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string s = GetRandString(16);
    ASSERT_EQ(s.size(), 16u);
    for (char c : s) {
      ASSERT_NE(kFull.find(c), std::string::npos) << c;
      seen.insert(c);
    }
  }
  // 32,000 draws over 70 entries: every entry, each of the eight signs included, shows up.
  EXPECT_EQ(seen.size(), kFull.size());
  for (char sign : kSigns) EXPECT_TRUE(seen.count(sign)) << sign;
}

TEST(RandomTest, NoSpecialCharNeverHasASign) {
  std::set<char> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string s = GetRandStringNoSpecialChar(8);
    ASSERT_EQ(s.size(), 8u);
    ASSERT_EQ(s.find_first_of(kSigns), std::string::npos) << s;
    seen.insert(s.begin(), s.end());
  }
  // 70 entries less the 8 signs leaves 62, that is 10 digits and 26 letters in each case; 2000
  // strings of 8 give 16,000 draws to reach them.
  EXPECT_EQ(seen.size(), 62u);
}

TEST(RandomTest, ZeroOrNegativeSizeIsEmpty) {
  for (int size : {0, -1, -16}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(GetRandString(size), "");
    EXPECT_EQ(GetRandStringNoSpecialChar(size), "");
  }
}

TEST(RandomTest, ConcurrentDrawsStayInRange) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so each appends to its own element without a lock and no
  // element moves.
  std::vector<std::string> out(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) out[t] += GetRandString(16);
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& s : out) {
    EXPECT_EQ(s.size(), 8000u);
    EXPECT_EQ(s.find_first_not_of(kFull), std::string::npos);
  }
  // Identical strings of 500 * 16 = 8000 characters would mean two threads had drawn the same
  // sequence.
  EXPECT_NE(out[0], out[1]);
}

}  // namespace
}  // namespace utils
