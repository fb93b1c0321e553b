#include "platform/secrets/secrets.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "platform/base/no_destructor.h"
#include "platform/secrets/secret_matcher.h"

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
  std::shared_mutex mu;             // guards values and matcher
  std::vector<std::string> values;  // no duplicates; the first kKeptForGood, then the recent ones in order
  // Built anew on every change (a few times a day once started): one pass over a text costs the same
  // however many values there are.
  std::unique_ptr<Matcher> matcher;
};

Registry& registry() {
  static platform::NoDestructor<Registry> r;  // threads may still write while the process exits
  return *r;
}

}  // namespace

void Add(std::string_view value) {
  if (value.size() < kShortest) return;
  auto& r = registry();
  std::unique_lock lock(r.mu);
  if (std::find(r.values.begin(), r.values.end(), value) != r.values.end()) return;
  if (r.values.size() == kKeptForGood + kRecentKept) r.values.erase(r.values.begin() + kKeptForGood);
  r.values.emplace_back(value);
  r.matcher = std::make_unique<Matcher>(r.values);
  r.any.store(true, std::memory_order_release);
}

namespace {

// The spans of `text` to mask; empty when there are none or nothing is registered.
std::vector<Span> covered(std::string_view text) {
  auto& r = registry();
  if (!r.any.load(std::memory_order_acquire)) return {};
  std::shared_lock lock(r.mu);
  return r.matcher ? r.matcher->Find(text) : std::vector<Span>{};
}

std::string masked(std::string_view text, const std::vector<Span>& spans) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (const auto& [begin, end] : spans) {
    out.append(text.substr(from, begin - from));
    out += kMask;
    from = end;
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace

std::string Scrub(std::string_view text) {
  const auto spans = covered(text);
  return spans.empty() ? std::string(text) : masked(text, spans);
}

void ScrubInPlace(std::string& text) {
  const auto spans = covered(text);
  if (!spans.empty()) text = masked(text, spans);
}

void ClearForTest() {
  auto& r = registry();
  std::unique_lock lock(r.mu);
  r.values.clear();
  r.matcher.reset();
  r.any.store(false, std::memory_order_release);
}

}  // namespace platform::secrets
