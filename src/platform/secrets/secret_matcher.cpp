#include "platform/secrets/secret_matcher.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/text/encoding.h"

namespace platform::secrets {
namespace {

constexpr std::size_t kGram = 4;
constexpr unsigned kFilterBits = 20;  // 128 KiB of filter: a few percent of its bits set at 128 long values

std::uint32_t load4(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint32_t gramHash(std::uint32_t g) { return (g * 0x9E3779B1u) >> (32 - kFilterBits); }

bool jsonEscaped(char c) { return c == '"' || c == '\\' || c == '/'; }

// The byte spelled by "%XY" at text[i], or -1.
int percentAt(std::string_view text, std::size_t i) {
  if (text[i] != '%' || text.size() - i < 3) return -1;
  const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

void addUnique(std::vector<std::int32_t>& set, std::int32_t s) {
  if (std::find(set.begin(), set.end(), s) == set.end()) set.push_back(s);
}

}  // namespace

Matcher::Matcher(std::vector<std::string> values) : values_(std::move(values)) {
  std::fill(std::begin(rootNext_), std::end(rootNext_), 0);
  nodes_.emplace_back();
  std::size_t shortest = values_.empty() ? kGram : values_.front().size();
  for (std::size_t vi = 0; vi < values_.size(); ++vi) {
    const std::string& v = values_[vi];
    shortest = std::min(shortest, v.size());
    longest_ = std::max(longest_, v.size());
    std::int32_t at = 0;
    for (unsigned char c : v) {
      inValue_[c] = true;
      auto& next = nodes_[at].next;
      auto it = std::find_if(next.begin(), next.end(), [c](const auto& e) { return e.first == c; });
      if (it != next.end()) {
        at = it->second;
        continue;
      }
      const auto fresh = static_cast<std::int32_t>(nodes_.size());
      nodes_[at].next.emplace_back(c, fresh);
      nodes_.emplace_back();
      nodes_.back().depth = nodes_[at].depth + 1;
      at = fresh;
    }
    nodes_[at].value = static_cast<std::int32_t>(vi);
    for (std::size_t off = 0; off + kGram <= v.size(); ++off)
      grams_.push_back({load4(v.data() + off), static_cast<std::int32_t>(vi), static_cast<std::int32_t>(off)});
  }
  blank_ = inValue_[static_cast<unsigned char>(' ')];
  escapable_ = inValue_[static_cast<unsigned char>('"')] || inValue_[static_cast<unsigned char>('\\')] ||
               inValue_[static_cast<unsigned char>('/')];
  stride_ = std::max<std::size_t>(1, shortest + 1 - kGram);

  // Fail links, breadth first; a node's output is itself when a value ends there, else its fail's.
  for (const auto& [c, child] : nodes_[0].next) rootNext_[c] = child;
  std::deque<std::int32_t> queue;
  for (const auto& [c, child] : nodes_[0].next) queue.push_back(child);
  while (!queue.empty()) {
    const std::int32_t n = queue.front();
    queue.pop_front();
    const std::int32_t f = nodes_[n].fail;
    nodes_[n].output = nodes_[f].value >= 0 ? f : nodes_[f].output;
    for (const auto& [c, child] : nodes_[n].next) {
      nodes_[child].fail = n == 0 ? 0 : step(nodes_[n].fail, c);
      queue.push_back(child);
    }
  }

  std::sort(grams_.begin(), grams_.end());
  gramBits_.assign((std::size_t{1} << kFilterBits) / 64, 0);
  for (const Gram& g : grams_) {
    const std::uint32_t h = gramHash(g.bytes);
    gramBits_[h / 64] |= std::uint64_t{1} << (h % 64);
  }
}

std::int32_t Matcher::step(std::int32_t state, unsigned char b) const {
  while (state != 0) {
    for (const auto& [c, child] : nodes_[state].next)
      if (c == b) return child;
    state = nodes_[state].fail;
  }
  return rootNext_[b];
}

// Whether text[i] begins a spelling of a value byte other than the raw one.
bool Matcher::markAt(std::string_view text, std::size_t i) const {
  const char c = text[i];
  if (c == '%') {
    const int b = percentAt(text, i);
    return b >= 0 && inValue_[b];
  }
  if (c == '+') return blank_;
  return c == '\\' && escapable_ && i + 1 < text.size() && jsonEscaped(text[i + 1]) &&
         inValue_[static_cast<unsigned char>(text[i + 1])];
}

// Where a sign stands that may begin a spelled byte: only an occurrence that holds one can take
// another form than the raw one.
std::vector<std::size_t> Matcher::marks(std::string_view text) const {
  std::vector<std::size_t> found;
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: ordinary text holds none of the signs, and a backslash counts only before
  // a byte it may escape that some value holds (JSON is full of "\\/").
  char escaped[3] = {0, 0, 0};
  std::size_t kinds = 0;
  for (char e : {'"', '\\', '/'})
    if (inValue_[static_cast<unsigned char>(e)]) escaped[kinds++] = e;
  for (std::size_t k = kinds; k < 3; ++k) escaped[k] = kinds ? escaped[0] : 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i percent = _mm_set1_epi8('%');
  const __m128i plus = _mm_set1_epi8('+');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i e0 = _mm_set1_epi8(escaped[0]), e1 = _mm_set1_epi8(escaped[1]), e2 = _mm_set1_epi8(escaped[2]);
  for (; i + 17 <= n; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i hit = _mm_cmpeq_epi8(chunk, percent);
    if (blank_) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, plus));
    if (kinds != 0) {
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
      const __m128i before = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(next, e0), _mm_cmpeq_epi8(next, e1)),
                                          _mm_cmpeq_epi8(next, e2));
      hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(chunk, backslash), before));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(hit, zero)) == 0xFFFF) continue;
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit));
    while (bits != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(bits));
      if (markAt(text, at)) found.push_back(at);
      bits &= bits - 1;
    }
  }
#endif
  for (; i < n; ++i) {
    if ((p[i] == '%' || p[i] == '+' || p[i] == '\\') && markAt(text, i)) found.push_back(i);
  }
  return found;
}

bool Matcher::mayBeGram(const char* p) const {
  const std::uint32_t h = gramHash(load4(p));
  return (gramBits_[h / 64] >> (h % 64) & 1) != 0;
}

// Raw occurrences anywhere: every one of them holds a whole 4-byte piece starting at a multiple of
// stride_, so only those pieces are looked at.
void Matcher::rawSample(std::string_view text, std::vector<Span>& found) const {
  if (text.size() < kGram) return;
  const char* p = text.data();
  const std::size_t last = text.size() - kGram;
  for (std::size_t t = 0; t <= last; t += stride_) {
    if (!mayBeGram(p + t)) continue;
    const std::uint32_t g = load4(p + t);
    auto range = std::equal_range(grams_.begin(), grams_.end(), Gram{g, 0, 0});
    for (auto it = range.first; it != range.second; ++it) {
      const std::string& v = values_[static_cast<std::size_t>(it->value)];
      const auto off = static_cast<std::size_t>(it->offset);
      if (t < off || t - off + v.size() > text.size()) continue;
      if (std::memcmp(p + t - off, v.data(), v.size()) == 0) found.push_back({t - off, t - off + v.size()});
    }
  }
}

// Where the earliest spelling of `value` that ends at `end` begins, or npos.
std::size_t Matcher::earliestStart(std::string_view text, std::size_t end, const std::string& value) const {
  std::vector<std::size_t> at{end}, before;
  for (std::size_t j = value.size(); j-- > 0 && !at.empty();) {
    const char c = value[j];
    before.clear();
    auto keep = [&](std::size_t p) {
      if (std::find(before.begin(), before.end(), p) == before.end()) before.push_back(p);
    };
    for (std::size_t p : at) {
      if (p >= 1 && (text[p - 1] == c || (c == ' ' && text[p - 1] == '+'))) keep(p - 1);
      if (p >= 2 && jsonEscaped(c) && text[p - 2] == '\\' && text[p - 1] == c) keep(p - 2);
      if (p >= 3 && percentAt(text, p - 3) == static_cast<unsigned char>(c)) keep(p - 3);
    }
    std::swap(at, before);
  }
  return at.empty() ? std::string_view::npos : *std::min_element(at.begin(), at.end());
}

// Every occurrence that holds a mark, in any mix of forms. The states reached at each text position
// are kept for every way of reading the text before it (a "%" is itself or begins an escape); paths
// that reach the same state at the same position go on as one. Before its first mark an occurrence is
// raw, so a run starts at most one value's length before a mark (three bytes when the four before it
// are no piece of a value), and it ends once every path it follows began after the last mark.
void Matcher::exactRuns(std::string_view text, const std::vector<std::size_t>& marks,
                        std::vector<Span>& found) const {
  struct Token {
    unsigned char byte;
    std::size_t length;
  };
  std::vector<std::int32_t> pending[4];  // the states at positions i .. i+3
  std::size_t m = 0;
  while (m < marks.size()) {
    const std::size_t x = marks[m];
    const std::size_t back = x >= kGram && mayBeGram(text.data() + x - kGram) ? longest_ : kGram - 1;
    std::size_t i = x > back ? x - back : 0;
    for (auto& set : pending) set.clear();
    pending[i & 3].push_back(0);
    std::size_t last = x;
    for (; i < text.size(); ++i) {
      for (; m < marks.size() && marks[m] <= i; ++m) last = marks[m];
      if (i > last && (m == marks.size() || marks[m] > i + longest_)) {
        bool done = true;
        for (std::size_t k = 0; k < 4 && done; ++k) {
          for (const std::int32_t s : pending[(i + k) & 3])
            if (i + k <= last + 3 * static_cast<std::size_t>(nodes_[s].depth)) done = false;
        }
        if (done) break;
      }
      auto& here = pending[i & 3];
      Token tokens[3];
      std::size_t count = 0;
      const char c = text[i];
      tokens[count++] = {static_cast<unsigned char>(c), 1};
      if (c == '+' && blank_) tokens[count++] = {' ', 1};
      if (const int b = percentAt(text, i); b >= 0) tokens[count++] = {static_cast<unsigned char>(b), 3};
      if (c == '\\' && i + 1 < text.size() && jsonEscaped(text[i + 1]))
        tokens[count++] = {static_cast<unsigned char>(text[i + 1]), 2};
      for (const std::int32_t s : here) {
        for (std::size_t k = 0; k < count; ++k) {
          const std::size_t end = i + tokens[k].length;
          if (end > text.size()) continue;
          const std::int32_t t = step(s, tokens[k].byte);
          addUnique(pending[end & 3], t);
          for (std::int32_t o = nodes_[t].value >= 0 ? t : nodes_[t].output; o >= 0; o = nodes_[o].output) {
            const std::string& v = values_[static_cast<std::size_t>(nodes_[o].value)];
            const std::size_t start = earliestStart(text, end, v);
            if (start != std::string_view::npos) found.push_back({start, end});
          }
        }
      }
      here.clear();
    }
  }
}

std::vector<Span> Matcher::Find(std::string_view text) const {
  std::vector<Span> found;
  if (values_.empty()) return found;
  rawSample(text, found);
  exactRuns(text, marks(text), found);
  if (found.empty()) return found;
  std::sort(found.begin(), found.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::vector<Span> merged{found.front()};
  for (const Span& s : found) {
    if (s.begin <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, s.end);
    } else {
      merged.push_back(s);
    }
  }
  return merged;
}

}  // namespace platform::secrets
