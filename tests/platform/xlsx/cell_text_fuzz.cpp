// libFuzzer target for the cell text rules: the quick check that lets a text through unchanged must
// agree with the character-by-character rewrite on every input. Built by scripts/fuzz.sh with the other targets.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/xlsx/cell_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const platform::xlsx::CellText cell = platform::xlsx::RewriteForCell(input);
  const bool unchanged = cell.text == input && !cell.cut;
  if (platform::xlsx::AsIs(input) != unchanged) __builtin_trap();
  return 0;
}
