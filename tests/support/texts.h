// Small texts the tests build.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testsupport {

// `piece` `times` times over.
inline std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace testsupport
