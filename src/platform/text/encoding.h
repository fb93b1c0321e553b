// Hexadecimal and percent-encoding of bytes, for digests, addresses, mail encodings and the secret scrub.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Hexadecimal: two digits per byte.
enum class HexCase { kUpper, kLower };
std::string HexEncode(std::string_view bytes, HexCase letters = HexCase::kLower);
// The value of one hexadecimal digit of either case, or -1.
int HexValue(char c);

// Percent-encoding: ASCII letters and digits and the signs in `bare` stand as they are, every other
// byte becomes "%XX" with upper-case digits.
std::string PercentEncode(std::string_view text, std::string_view bare);

}  // namespace platform
