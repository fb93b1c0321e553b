/*
 * Compares MD5() with known digests, then checks that input bytes count as given, with no
 * trimming, case folding or stop at a zero byte.
 */
#include "utils/md5.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

TEST(Md5Test, AgreesWithTheRfc1321TestSuite) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(MD5(c.in), c.want);
  }
}

TEST(Md5Test, DigestsBytesUnchanged) {
  EXPECT_NE(MD5(" abc"), MD5("abc"));
  EXPECT_NE(MD5("ABC"), MD5("abc"));
  // The explicit length 3 keeps the zero byte and the b; from the literal alone the string would
  // end after a.
  const std::string with_nul("a\0b", 3);
  const std::string digest = MD5(with_nul);
  EXPECT_EQ(digest.size(), 32u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Equal digests here would mean hashing had stopped at the zero byte.
  EXPECT_NE(digest, MD5("a"));
}

}  // namespace
}  // namespace utils
