// libFuzzer target for the secret matcher: every pass against a search that tries every value at every
// position, each byte in every form it may take, and the passes against each other on a long text. Built with
// -DORVANE_BUILD_FUZZERS=ON (clang); `scripts/fuzz.sh RUNS secret_matcher_fuzz` runs it from the seeds in
// tests/platform/secrets/secret_matcher_fuzz_seeds/.
// Input: values separated by a newline, then an empty line, then the text. Values shorter than four
// bytes are dropped, as the registry drops them; the text is repeated so that it crosses blocks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secrets/secret_matcher.h"
#include "secret_reference.h"

namespace {

using platform::secrets::Span;
using secret_reference::reference;

bool same(const std::vector<Span>& a, const std::vector<Span>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Span& x, const Span& y) { return x.begin == y.begin && x.end == y.end; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find("\n\n");
  if (split == std::string_view::npos || size > 4096) return 0;
  std::vector<std::string> values;
  for (std::size_t from = 0; from <= split;) {
    const std::size_t end = std::min(input.find('\n', from), split);
    if (end - from >= 4 && values.size() < 16) values.emplace_back(input.substr(from, end - from));
    from = end + 1;
  }
  if (values.empty()) return 0;
  std::string text(input.substr(split + 2));
  for (std::size_t n = text.size(); n > 0 && text.size() < 200;) text.append(text, 0, n);
  const std::vector<Span> want = reference(text, values);
  using platform::secrets::Pass;
  const platform::secrets::Matcher widest(values), avx2(values, Pass::kAvx2), portable(values, Pass::kPortable);
  if (!same(widest.Find(text), want) || !same(avx2.Find(text), want) || !same(portable.Find(text), want))
    __builtin_trap();
  // Long texts take the widest pass: it finds what the portable one finds. The close look at every
  // sign, which all passes share, is left out of that for texts made mostly of signs.
  if (std::count_if(text.begin(), text.end(), [](char c) { return c == '%' || c == '+' || c == '\\'; }) > 16) return 0;
  for (const std::size_t n = text.size(); n > 0 && text.size() <= 4400;) text.append(text, 0, n);
  const std::vector<Span> portableFinds = portable.Find(text);
  if (!same(widest.Find(text), portableFinds) || !same(avx2.Find(text), portableFinds)) __builtin_trap();
  return 0;
}
