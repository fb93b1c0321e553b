#include "platform/crypto/md5.h"

#include <gtest/gtest.h>

namespace platform::crypto {
namespace {

TEST(Md5Test, IsTheLowerCaseHexOfTheDigest) {
  // The digest itself is the crypto library's; what is ours is its text: two lower-case hex digits
  // per byte, high half first, as the provider compares it.
  EXPECT_EQ(MD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5Test, DigestsBytesUnchanged) {
  EXPECT_NE(MD5(" abc"), MD5("abc"));
  EXPECT_NE(MD5("ABC"), MD5("abc"));
  const std::string with_nul("a\0b", 3);
  const std::string digest = MD5(with_nul);
  EXPECT_EQ(digest.size(), 32u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(digest, MD5("a"));
}

}  // namespace
}  // namespace platform::crypto
