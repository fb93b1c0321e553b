/*
 * Covers the way from a recipient list to envelope addresses and header text. Splitting keeps
 * empty pieces, and the envelope step then fails on them, so a stray semicolon is reported and not
 * silently dropped. Header text keeps the display name, which the envelope leaves out.
 */
#include "platform/smtp/address.h"

#include <gtest/gtest.h>

namespace platform::smtp {
namespace {

using Pieces = std::vector<std::string>;

TEST(AddressTest, SplitsAtEverySemicolonKeepingEmptyPieces) {
  EXPECT_EQ(SplitRecipients("a@x.com"), (Pieces{"a@x.com"}));
  EXPECT_EQ(SplitRecipients("a@x.com;b@y.com"), (Pieces{"a@x.com", "b@y.com"}));
  EXPECT_EQ(SplitRecipients("a@x.com;"), (Pieces{"a@x.com", ""}));
  EXPECT_EQ(SplitRecipients(";;"), (Pieces{"", "", ""}));
  EXPECT_EQ(SplitRecipients(""), (Pieces{""}));
}

// Good pieces lose outer blanks and any display name. A CR LF must fail in the name as well as in
// the address, because SMTP ends a command line there.
TEST(AddressTest, EnvelopeAddressOfGoodAndBadPieces) {
  struct Case {
    const char* piece;
    const char* address;  // nullptr: must fail
  } cases[] = {
      {"a@x.com", "a@x.com"},
      {" first.last+tag@mail.example.org ", "first.last+tag@mail.example.org"},
      {"Seller Name <s@x.com>", "s@x.com"},
      {"张三 <z@x.com>", "z@x.com"},
      {"", nullptr},
      {"   ", nullptr},
      {"no-at-sign", nullptr},
      {"@x.com", nullptr},
      {"a@", nullptr},
      {"a b@x.com", nullptr},
      {"a@x..com", nullptr},
      {".a@x.com", nullptr},
      {"a@x.com\r\nRCPT TO:<evil@x.com>", nullptr},
      {"a@x.com>", nullptr},
      {"Name <a@x.com", nullptr},
      {"a@x_y.com>", nullptr},
      {"Bad\r\nName <a@x.com>", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.piece);
    const auto r = EnvelopeAddress(c.piece);
    if (c.address) {
      EXPECT_FALSE(r.err) << r.err.text();
      EXPECT_EQ(r.value, c.address);
    } else {
      EXPECT_TRUE(r.err);
    }
  }
}

TEST(AddressTest, EnvelopeDropsRepeatsInOrderAndFailsOnAnyBadPiece) {
  const auto ok = EnvelopeRecipients({"b@x.com", "a@x.com", "b@x.com", "Other <a@x.com>"});
  ASSERT_FALSE(ok.err);
  EXPECT_EQ(ok.value, (Pieces{"b@x.com", "a@x.com"}));
  EXPECT_TRUE(EnvelopeRecipients({"a@x.com", ""}).err);
  EXPECT_TRUE(EnvelopeRecipients({"a@x.com", "not an address"}).err);
}

TEST(AddressTest, HeaderRecipientEncodesOnlyTheDisplayName) {
  EXPECT_EQ(HeaderRecipient("a@x.com"), "a@x.com");
  EXPECT_EQ(HeaderRecipient("Seller <s@x.com>"), "Seller <s@x.com>");
  // The character's three UTF-8 bytes E5 BC A0 each become "=XX", while the address in angle
  // brackets stays readable.
  EXPECT_EQ(HeaderRecipient("张 <z@x.com>"), "=?UTF-8?q?=E5=BC=A0?= <z@x.com>");
}

}  // namespace
}  // namespace platform::smtp
