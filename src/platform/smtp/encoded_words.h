// RFC 2047 encoded words (UTF-8, Q encoding) for header values that are not plain printable ASCII.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::smtp {

// True when `value` holds a byte outside printable ASCII; a tab does not count.
bool NeedsEncoding(std::string_view value);

// Encodes `value` as "=?UTF-8?q?...?=" words. The first word is at most `first_max` characters long,
// every later one at most `max` (both at least the length of one encoded character); a UTF-8
// character is never split between two words. Empty input gives no words.
std::vector<std::string> QEncodeWords(std::string_view value, std::size_t first_max, std::size_t max);

// The words joined by single blanks, the places where a header line may be folded.
std::string JoinWords(const std::vector<std::string>& words);

}  // namespace platform::smtp
