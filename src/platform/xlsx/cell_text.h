// Cell texts as a sheet's XML must hold them so that spreadsheet programs read what was meant: only
// characters XML 1.0 allows, a literal "_xHHHH_" kept from being read as the format's escape of a
// character, and no more than a cell holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::xlsx {

// The most a cell holds, in the characters spreadsheet programs count (UTF-16 code units).
inline constexpr std::size_t kCellTextLimit = 32767;

struct CellText {
  std::string text;  // what to hand to the library
  bool cut = false;  // the text did not fit and `text` is its beginning
};

// `text` made valid UTF-8, with U+FFFD for every character XML 1.0 forbids (control characters
// other than tab, line feed and carriage return; U+FFFE, U+FFFF), the "_" that starts a literal
// "_xHHHH_" written as the format's "_x005F_", and cut before the character that would take it
// past kCellTextLimit, both as written and as read back. Ordinary text comes back as it is.
CellText ForCell(std::string_view text);

// Whether ForCell gives `text` back as it is, uncut: the common case, which then needs no copy.
bool AsIs(std::string_view text);

// ForCell without the quick path for texts AsIs lets through: the same result for every text, a
// character at a time.
CellText RewriteForCell(std::string_view text);

}  // namespace platform::xlsx
