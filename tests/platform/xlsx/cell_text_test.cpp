// Which texts go into a cell as they are, at the edges of UTF-8, of XML 1.0 and of a cell's size.
#include "platform/xlsx/cell_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/texts.h"

namespace {

using platform::xlsx::AsIs;
using platform::xlsx::ForCell;
using platform::xlsx::kCellTextLimit;
using testsupport::Repeat;

// Each text goes through both AsIs and ForCell, and the one asIs column holds the answer for both,
// so the two cannot drift apart on these rows. The texts marked false have characters XML 1.0 does
// not allow, bytes that are not UTF-8, a "_xHHHH_" that would read back as another character, or
// too great a length.
TEST(CellText, AsIsExactlyWhenForCellKeepsTheText) {
  // One character of four bytes that counts as two UTF-16 units against kCellTextLimit, while the
  // three bytes of 中 count as one. The limit is odd, so limit / 2 of these leave one unit free,
  // which the row ending in "x" fills.
  const std::string emoji = "\xF0\x9F\x98\x80";
  struct Case {
    const char* name;
    std::string text;
    bool asIs;
  } cases[] = {
      {"empty", "", true},
      {"ascii", "2021-03-08 09:00:00", true},
      {"chinese", "原油日评第12期(0308)", true},
      {"tab, line feed, carriage return, delete", "a\tb\nc\rd\x7F", true},
      {"U+FFFD and a noncharacter XML allows", "\xEF\xBF\xBD\xEF\xB7\x90", true},
      {"underscores that are no escape", "a_b _x004 _xZZZZ_ _X0041_", true},
      {"ends just before an escape would", "x_x004", true},
      {"escape", "a_x0041_b", false},
      {"escape after a long plain run", "abcdefghijk_x0041_", false},
      {"control character in a long plain run", "abcdefg\x01hijklmnop", false},
      {"delete in a long plain run", "abcdefg\x7Fhijklmnop", true},
      {"control character", "a\x01", false},
      {"NUL", std::string("a\0b", 3), false},
      {"U+FFFE", "\xEF\xBF\xBE", false},
      {"U+FFFF", "\xEF\xBF\xBF", false},
      {"last before surrogates", "\xED\x9F\xBF", true},
      {"surrogate", "\xED\xA0\x80", false},
      {"overlong two bytes", "\xC0\x80", false},
      {"overlong three bytes", "\xE0\x9F\x80", false},
      {"shortest three bytes", "\xE0\xA0\x80", true},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
      {"shortest four bytes", "\xF0\x90\x80\x80", true},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lead F5", "\xF5\x80\x80\x80", false},
      {"lone continuation", "a\x80", false},
      {"cut sequence", "a\xE4\xB8", false},
      {"bad continuation", "\xE4\x41\xAD", false},
      {"full cell", std::string(kCellTextLimit, 'x'), true},
      {"one past", std::string(kCellTextLimit + 1, 'x'), false},
      {"full of chinese", Repeat("中", kCellTextLimit), true},
      {"full with two-unit characters", Repeat(emoji, kCellTextLimit / 2) + "x", true},
      {"one two-unit character past", Repeat(emoji, kCellTextLimit / 2 + 1), false},
      {"plain run, then a two-unit character that fills the cell", std::string(kCellTextLimit - 2, 'x') + emoji, true},
      {"plain run, then a two-unit character one past", std::string(kCellTextLimit - 1, 'x') + emoji, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AsIs(c.text), c.asIs);
    const auto cell = ForCell(c.text);
    // A text counts as kept only when it is equal and cut is unset.
    EXPECT_EQ(cell.text == c.text && !cell.cut, c.asIs);
  }
}

}  // namespace
