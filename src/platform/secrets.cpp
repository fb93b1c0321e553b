#include "platform/secrets.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "platform/encoding.h"
#include "platform/no_destructor.h"

namespace platform::secrets {
namespace {

constexpr std::size_t kShortest = 4;
// The values registered first (the configured ones, at start-up) are kept for good; of those that
// come later (tokens, renewed every few hours) only the most recent ones, so that a long-running
// process does not scan every token it ever had on every line it writes.
constexpr std::size_t kKeptForGood = 64;
constexpr std::size_t kRecentKept = 64;

struct Registry {
  std::atomic<bool> any{false};     // lets every write skip the lock while nothing is registered
  std::shared_mutex mu;             // guards values
  std::vector<std::string> values;  // no duplicates; the first kKeptForGood, then the recent ones in order
};

Registry& registry() {
  static platform::NoDestructor<Registry> r;  // threads may still write while the process exits
  return *r;
}

// How many bytes of `text` from `at` spell byte `c` in one of the forms a value travels in: raw,
// percent-encoded in either case, "+" for a blank (forms and query strings), or a JSON escape of
// a quotation mark, backslash or slash. 0 when none does.
std::size_t spelledAt(std::string_view text, std::size_t at, char c) {
  const std::size_t left = text.size() - at;
  if (left >= 3 && text[at] == '%') {
    const int hi = HexValue(text[at + 1]), lo = HexValue(text[at + 2]);
    if (hi >= 0 && lo >= 0 && static_cast<char>(hi * 16 + lo) == c) return 3;
  }
  if (left >= 2 && text[at] == '\\' && text[at + 1] == c && (c == '"' || c == '\\' || c == '/')) return 2;
  if (left >= 1 && (text[at] == c || (c == ' ' && text[at] == '+'))) return 1;
  return 0;
}

// The length of an occurrence of `value` (in any mix of its forms) starting at `at`, or 0. Each
// byte may be encoded or not on its own, so an encoder that leaves some signs bare is covered too.
std::size_t occurrenceAt(std::string_view text, std::size_t at, std::string_view value) {
  std::size_t i = at;
  for (char c : value) {
    const std::size_t n = i < text.size() ? spelledAt(text, i, c) : 0;
    if (n == 0) return 0;
    i += n;
  }
  return i - at;
}

// Byte ranges [begin, end) of `text` covered by a registered value, in order and merged.
std::vector<std::pair<std::size_t, std::size_t>> coveredRanges(std::string_view text,
                                                               const std::vector<std::string>& values) {
  // Bytes an occurrence can begin with, so that most positions of a long text are passed at once.
  bool starts[256] = {};
  for (const auto& v : values) {
    const char c = v.front();
    starts[static_cast<unsigned char>(c)] = starts[static_cast<unsigned char>('%')] = true;
    if (c == ' ') starts[static_cast<unsigned char>('+')] = true;
    if (c == '"' || c == '\\' || c == '/') starts[static_cast<unsigned char>('\\')] = true;
  }
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!starts[static_cast<unsigned char>(text[at])]) continue;
    std::size_t longest = 0;
    for (const auto& v : values) longest = std::max(longest, occurrenceAt(text, at, v));
    if (longest == 0) continue;
    if (!ranges.empty() && at <= ranges.back().second) {
      ranges.back().second = std::max(ranges.back().second, at + longest);
    } else {
      ranges.emplace_back(at, at + longest);
    }
  }
  return ranges;
}

}  // namespace

void Add(std::string_view value) {
  if (value.size() < kShortest) return;
  auto& r = registry();
  std::unique_lock lock(r.mu);
  if (std::find(r.values.begin(), r.values.end(), value) != r.values.end()) return;
  if (r.values.size() == kKeptForGood + kRecentKept) r.values.erase(r.values.begin() + kKeptForGood);
  r.values.emplace_back(value);
  r.any.store(true, std::memory_order_release);
}

std::string Scrub(std::string_view text) {
  auto& r = registry();
  if (!r.any.load(std::memory_order_acquire)) return std::string(text);
  std::shared_lock lock(r.mu);
  const auto ranges = coveredRanges(text, r.values);
  if (ranges.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (const auto& [begin, end] : ranges) {
    out.append(text.substr(from, begin - from));
    out += kMask;
    from = end;
  }
  out.append(text.substr(from));
  return out;
}

void ClearForTest() {
  auto& r = registry();
  std::unique_lock lock(r.mu);
  r.values.clear();
  r.any.store(false, std::memory_order_release);
}

}  // namespace platform::secrets
