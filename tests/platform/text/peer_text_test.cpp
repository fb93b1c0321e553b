#include "platform/text/peer_text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(PeerTextTest, InvalidBytesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"valid text is kept", "bad 字 byte ü 😀", "bad 字 byte ü 😀"},
      {"a stray byte", "bad \xff byte", "bad " + r + " byte"},
      {"a lone continuation byte", "a\x80z", "a" + r + "z"},
      {"an overlong form", "\xC0\xAF", r + r},
      {"a surrogate", "\xED\xA0\x80", r + r + r},
      {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"a sequence cut at the end", "ok\xE5\xAD", "ok" + r + r},
      {"U+FFFF itself is UTF-8", "\xEF\xBF\xBF", "\xEF\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValidUtf8(c.in), c.out);
  }
}

TEST(PeerTextTest, LongTextsAreCutWholeCharactersFirstWithTheirSize) {
  EXPECT_EQ(Bounded("short", 5), "short");
  EXPECT_EQ(Bounded("abcdef", 4), "abcd… (6 bytes)");
  // 字 is three bytes: a cut inside it steps back before it.
  EXPECT_EQ(Bounded("ab字cd", 4), "ab… (7 bytes)");
  // The head of a longer text names the size of all of it.
  EXPECT_EQ(Bounded("abc", 10, 99), "abc… (99 bytes)");
  EXPECT_EQ(Bounded("abcdef", 4, 99), "abcd… (99 bytes)");
  const std::string huge(10'000'000, 'x');
  const std::string kept = PeerText(huge);
  EXPECT_EQ(kept, std::string(kPeerTextLimit, 'x') + "… (10000000 bytes)");
}

}  // namespace
}  // namespace platform
