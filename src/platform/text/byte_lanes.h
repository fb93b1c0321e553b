// Tests over the eight bytes of a 64-bit word at once, for scans that take a text eight bytes at a
// time: each answers for the word as a whole (whether some byte qualifies), not byte by byte.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint64_t kEachByte = 0x0101010101010101ull;
inline constexpr std::uint64_t kEachHighBit = kEachByte * 0x80;

// Whether some byte of `w` is below `limit` (at most 0x80).
constexpr bool AnyByteBelow(std::uint64_t w, unsigned char limit) {
  return ((w - kEachByte * limit) & ~w & kEachHighBit) != 0;
}

// Whether some byte of `w` is `c`.
constexpr bool AnyByteIs(std::uint64_t w, unsigned char c) { return AnyByteBelow(w ^ (kEachByte * c), 1); }

// Whether some byte of `w` is 0x80 or above (no ASCII).
constexpr bool AnyHighByte(std::uint64_t w) { return (w & kEachHighBit) != 0; }

}  // namespace platform
