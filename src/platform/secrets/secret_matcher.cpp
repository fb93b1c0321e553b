#include "platform/secrets/secret_matcher.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/text/byte_lanes.h"
#include "platform/text/encoding.h"

namespace platform::secrets {
namespace {

// The filter over every piece of every value has 64 bits a piece, so that a few percent of its bits are
// set: from 4 Kib up to 2^20 bits (128 KiB, at 128 long values). Sized to what it holds, not to the
// most it may hold: its pages stay resident for the life of the process.
constexpr unsigned kFewestFilterBits = 12;
constexpr unsigned kMostFilterBits = 20;

// The bits of a filter that gives each of `pieces` `perPiece` bits, as a power of two within
// [fewest, most].
unsigned bitsFor(std::size_t pieces, std::size_t perPiece, unsigned fewest, unsigned most) {
  unsigned bits = fewest;
  while (bits < most && (std::size_t{1} << bits) < pieces * perPiece) ++bits;
  return bits;
}

unsigned filterBitsFor(const std::vector<std::string>& values) {
  std::size_t pieces = 0;
  for (const std::string& v : values) pieces += v.size() >= kGram ? v.size() + 1 - kGram : 0;
  return bitsFor(pieces, 64, kFewestFilterBits, kMostFilterBits);
}

// The sieve over sampled pieces: a piece of ordinary text passes it with the odds pieces / bits, so
// that a text of n bytes lets about n * values / bits through whatever the stride. For long texts
// 2^17 bits (16 KiB, about a thousand passes in a megabyte at the most values kept) whatever the
// number of values: a larger sieve no longer stays in the first-level caches beside the text.
constexpr unsigned kSieveBits = 17;
// A log line or an error text probes a few dozen pieces, each a miss in a large sieve that the rest
// of the program pushed out of the caches since the last line: texts up to this size go through a
// sieve sized to the pieces it holds (128 bits a piece, 2 KiB for the configured secrets), which stays
// resident between lines; its few more passes cost little in a short text.
constexpr std::size_t kShortText = 4096;
constexpr unsigned kFewestShortSieveBits = 10;

std::uint32_t gramHash(std::uint32_t g, unsigned bits) { return (g * 0x9E3779B1u) >> (32 - bits); }
// A sieve of 2^(32 - shift) bits.
std::uint32_t sieveHash(std::uint32_t g, unsigned shift) { return (g * 0x9E3779B1u) >> shift; }

bool jsonEscaped(char c) { return c == '"' || c == '\\' || c == '/'; }

// The byte spelled by "%XY" at text[i], or -1.
int percentAt(std::string_view text, std::size_t i) {
  if (text[i] != '%' || text.size() - i < 3) return -1;
  const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// A blank may also be spelled "+", and '"', '\\' and '/' escaped; any byte may be percent-encoded.
bool hasOtherSpelling(char c) { return c == ' ' || jsonEscaped(c); }

// The spellings of `prefix` without a percent sign: each blank raw or "+", each escapable byte raw or
// escaped. The raw one comes first.
std::vector<std::string> spellingsOf(std::string_view prefix) {
  std::vector<std::string> out{std::string()};
  for (const char c : prefix) {
    const std::size_t n = out.size();
    for (std::size_t k = 0; k < n; ++k) {
      if (c == ' ') out.push_back(out[k] + '+');
      if (jsonEscaped(c)) out.push_back(out[k] + '\\' + c);
      out[k] += c;
    }
  }
  return out;
}

// Past this many bytes with another spelling in the sampled stretch of one value, the widest pass
// looks for "+" and escapes byte by byte instead: 64 spellings of a dozen pieces each already fill
// its register filters.
constexpr std::ptrdiff_t kMostSpelledBytes = 6;

void addUnique(std::vector<std::int32_t>& set, std::int32_t s) {
  if (std::find(set.begin(), set.end(), s) == set.end()) set.push_back(s);
}

}  // namespace

Matcher::Matcher(std::vector<std::string> values, [[maybe_unused]] Pass widest) : values_(std::move(values)) {
  std::fill(std::begin(rootNext_), std::end(rootNext_), 0);
  nodes_.emplace_back();
  std::size_t shortest = values_.empty() ? kGram : values_.front().size();
  for (const std::string& v : values_) shortest = std::min(shortest, v.size());
  shortest_ = shortest;
  sieve_.stride = std::max<std::size_t>(1, shortest + 1 - kGram);
  gramBitCount_ = filterBitsFor(values_);
  gramBits_.assign((std::size_t{1} << gramBitCount_) / 64, 0);
  for (std::size_t vi = 0; vi < values_.size(); ++vi) {
    const std::string& v = values_[vi];
    longest_ = std::max(longest_, v.size());
    std::int32_t at = 0;
    begins_[static_cast<unsigned char>(v.front())] = true;
    for (std::size_t k = 1; k < v.size(); ++k)
      follows_[static_cast<unsigned char>(v[k])].set(static_cast<unsigned char>(v[k - 1]));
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
    for (std::size_t off = 0; off + kGram <= v.size(); ++off) {
      const std::uint32_t h = gramHash(PieceAt(v.data() + off), gramBitCount_);
      gramBits_[h / 64] |= std::uint64_t{1} << (h % 64);
      // An occurrence holds a whole piece at a multiple of the stride; the first such piece stands less
      // than a stride from its start, so the pieces further in need not be looked for.
      if (off < sieve_.stride)
        firstGrams_.push_back({PieceAt(v.data() + off), static_cast<std::int32_t>(vi), static_cast<std::int32_t>(off)});
    }
  }
  blank_ = inValue_[static_cast<unsigned char>(' ')];
  escapable_ = inValue_[static_cast<unsigned char>('"')] || inValue_[static_cast<unsigned char>('\\')] ||
               inValue_[static_cast<unsigned char>('/')];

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

  std::sort(firstGrams_.begin(), firstGrams_.end());
  sieve_.blank = blank_;
  unsigned char signs[16], escapes[16];
  for (unsigned i = 0; i < 16; ++i) signs[i] = escapes[i] = static_cast<unsigned char>(i ^ 1);
  signs['%' & 15] = '%';
  if (blank_) signs['+' & 15] = '+';
  for (char e : {'"', '\\', '/'}) {
    const auto b = static_cast<unsigned char>(e);
    if (!inValue_[b]) continue;
    sieve_.escaped[b] = true;
    escapes[b & 15] = b;
  }
  for (unsigned i = 0; i < 32; ++i) {
    sieve_.signLut[i] = signs[i % 16];
    sieve_.escapeLut[i] = escapes[i % 16];
  }
  shortSieve_ = sieve_;
  fillSieve(sieve_, kSieveBits);
  fillSieve(shortSieve_, bitsFor(firstGrams_.size(), 128, kFewestShortSieveBits, kSieveBits));
#if defined(__x86_64__) || defined(__i386__)
  avx2_ = widest != Pass::kPortable && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
  if (avx2_ && widest == Pass::kAvx512 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bitalg")) {
    fillWideSieve();
    avx512_ = wideSieve_.usable;
  }
#endif
}

// Values shorter than kLongFrom are short: their pieces at offsets below the short stride go into the
// register filters, which are usable while a block of ordinary text passes them with odds below 1 in
// 50: seven configured values of a dozen pieces each set about a sixth of their bits, and past about
// ten such values the narrower pass is used. A long value's first 96 pieces go into its bit filter,
// sized as the filter over every piece.
void Matcher::fillWideSieve() {
  WideSieve& w = wideSieve_;
  std::size_t shortest = WideSieve::kLongFrom;
  for (const std::string& v : values_) {
    if (WideSieve::IsShort(v.size())) {
      shortest = std::min(shortest, v.size());
    } else {
      w.anyLong = true;
    }
  }
  // The widest divisor of 12 that leaves every short value a whole piece at a sampled position.
  w.shortStride = 1;
  for (const std::size_t s : {12, 6, 4, 3, 2})
    if (s + kGram - 1 <= shortest) {
      w.shortStride = s;
      break;
    }
  // The stretch of a value that the pass samples: its first `limit` pieces.
  std::vector<std::size_t> limits;
  for (const std::string& v : values_)
    limits.push_back(WideSieve::IsShort(v.size()) ? w.shortStride : WideSieve::kLongStride);
  w.spelled = true;
  for (std::size_t vi = 0; vi < values_.size(); ++vi) {
    const char* v = values_[vi].data();
    if (std::count_if(v, v + limits[vi] + kGram - 1, hasOtherSpelling) > kMostSpelledBytes) w.spelled = false;
  }
  for (std::size_t vi = 0; vi < values_.size(); ++vi) addWideGrams(vi, limits[vi], w.spelled);
  std::sort(wideGrams_.begin(), wideGrams_.end());
  const auto isShort = [this](const Gram& g) {
    return WideSieve::IsShort(values_[static_cast<std::size_t>(g.value)].size());
  };
  std::size_t shortPieces = 0;
  for (const Gram& g : wideGrams_) {
    if (!isShort(g)) continue;
    ++shortPieces;
    for (int f = 0; f < 2; ++f)
      for (int j = 2; j < 4; ++j)
        w.filters[f][WideSieve::FilterByte(g.bytes, f, j)] |=
            static_cast<unsigned char>(1u << WideSieve::FilterBit(g.bytes, f, j));
  }
  if (w.anyLong) {
    const unsigned bits = bitsFor(wideGrams_.size() - shortPieces, 64, kFewestFilterBits, kMostFilterBits);
    w.longShift = 32 - bits;
    w.longBits.assign((std::size_t{1} << bits) / 64, 0);
    for (const Gram& g : wideGrams_) {
      if (isShort(g)) continue;
      const std::uint32_t bit = w.LongBit(g.bytes);
      w.longBits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
  }
  // Two bits a piece in 1024 set at most this share of a filter's bits (a little more than they do).
  const double fill = 2 * static_cast<double>(shortPieces) / 1024;
  w.usable = 64.0 / static_cast<double>(w.shortStride) * fill * fill * fill * fill <= 0.02;
}

// The pieces of value `vi` that the widest pass samples: those at offsets below `limit` from the start
// of an occurrence. With `spelled`, those of every spelling with "+" or an escape as well, which start
// a close look; the raw pieces of a value holding a byte with such a spelling start one too, since
// such a spelling may come after them.
void Matcher::addWideGrams(std::size_t vi, std::size_t limit, bool spelled) {
  const std::string& v = values_[vi];
  const bool mayFollow = spelled && std::any_of(v.begin(), v.end(), hasOtherSpelling);
  const auto value = static_cast<std::int32_t>(vi);
  const auto rawChecks = static_cast<std::uint8_t>(kRawCheck | (mayFollow ? kRunCheck : 0));
  for (std::size_t off = 0; off < limit; ++off)
    wideGrams_.push_back({PieceAt(v.data() + off), value, static_cast<std::int32_t>(off), rawChecks});
  if (!mayFollow) return;
  const std::vector<std::string> spellings = spellingsOf(std::string_view(v).substr(0, limit + kGram - 1));
  for (std::size_t k = 1; k < spellings.size(); ++k) {
    const std::string& s = spellings[k];
    for (std::size_t off = 0; off < limit; ++off) {
      // Spellings the same up to the end of the piece put the same piece here: the first of them does.
      const auto sameSoFar = [&](const std::string& e) { return e.compare(0, off + kGram, s, 0, off + kGram) == 0; };
      if (std::any_of(spellings.begin(), spellings.begin() + static_cast<std::ptrdiff_t>(k), sameSoFar)) continue;
      wideGrams_.push_back({PieceAt(s.data() + off), value, static_cast<std::int32_t>(off), kRunCheck});
    }
  }
}

void Matcher::fillSieve(Sieve& sieve, unsigned bits) const {
  sieve.shift = 32 - bits;
  sieve.firsts.assign((std::size_t{1} << bits) / 64, 0);
  for (const Gram& g : firstGrams_) {
    const std::uint32_t h = sieveHash(g.bytes, sieve.shift);
    sieve.firsts[h / 64] |= std::uint64_t{1} << (h % 64);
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

// Whether text[i] begins a spelling of a value byte other than the raw one that may be the first such
// spelling of an occurrence. Before its first one an occurrence is raw, so the byte before it is the one
// before that value byte in some value, or the value byte begins one; the later spellings of an
// occurrence are read by the run its first one starts. (Provider answers are full of "+1.2%": a plus
// sign after a quote begins nothing when no value holds a quote before a blank.)
bool Matcher::markAt(std::string_view text, std::size_t i) const {
  const char c = text[i];
  int b = -1;
  if (c == '%') {
    b = percentAt(text, i);
  } else if (c == '+') {
    b = blank_ ? ' ' : -1;
  } else if (c == '\\' && escapable_ && i + 1 < text.size() && jsonEscaped(text[i + 1])) {
    b = static_cast<unsigned char>(text[i + 1]);
  }
  if (b < 0 || !inValue_[b]) return false;
  if (begins_[b]) return true;
  if (i == 0) return false;
  const auto before = static_cast<unsigned char>(text[i - 1]);
  return follows_[b].test(before) || (before == '+' && follows_[b].test(' '));
}

// Where the run for a mark at x starts. Before its first other spelling an occurrence is raw: the four
// bytes before the mark are a piece of a value, or the occurrence began at most three bytes before it.
// When "+" and escapes went unseen (the widest pass samples their pieces instead), one of them may have
// come first, and the four bytes may hold a "+" or a backslash instead. What comes before the mark is
// then shorter than a value: had it been longer, a sampled piece of it would have started a run.
std::size_t Matcher::runStart(std::string_view text, std::size_t x, bool spelledUnseen) const {
  std::size_t back = kGram - 1;
  if (x >= kGram) {
    const char* before = text.data() + x - kGram;
    const bool spelledBefore =
        spelledUnseen && std::any_of(before, before + kGram, [](char c) { return c == '+' || c == '\\'; });
    if (spelledBefore || mayBeGram(before)) back = longest_;
  }
  return x > back ? x - back : 0;
}

bool Matcher::mayBeGram(const char* p) const {
  const std::uint32_t h = gramHash(PieceAt(p), gramBitCount_);
  return (gramBits_[h / 64] >> (h % 64) & 1) != 0;
}

namespace {

// Bit 0 is set when the piece at p may be one of the values' first pieces.
[[gnu::always_inline]] inline std::uint64_t sieveBit(const std::uint64_t* bits, unsigned shift, const char* p) {
  const std::uint32_t h = sieveHash(PieceAt(p), shift);
  return bits[h >> 6] >> (h & 63);
}

// The sampled positions from t on whose piece passes the sieve.
[[gnu::always_inline]] inline void samplePieces(const Sieve& sieve, const char* p, std::size_t n, std::size_t t,
                                                std::vector<std::size_t>& out) {
  for (; t + kGram <= n; t += sieve.stride)
    if (sieveBit(sieve.firsts.data(), sieve.shift, p + t) & 1) out.push_back(t);
}

// One pass over 64-byte blocks: `signs(q)` gives a bit for each byte of q[0, 64) that holds a sign
// worth a closer look (it may read q[64]), and beside it Pieces sampled pieces are put through the
// sieve (0: as many as the stride leaves in a block, counted at run time). The pieces may fall behind
// the blocks; they are never ahead of them. One test for the block: ordinary text passes it, and the
// rest of the step is a few instructions a piece, which a processor runs beside the vector work.
template <int Pieces, class Signs>
inline void blocks(const Sieve& sieve, const char* p, std::size_t n, std::vector<std::size_t>& signsAt,
                   std::vector<std::size_t>& samples, std::size_t& iOut, std::size_t& tOut, Signs signs) {
  const std::uint64_t* bits = sieve.firsts.data();
  const unsigned shift = sieve.shift;
  const std::size_t s = sieve.stride;
  const std::size_t count = Pieces > 0 ? static_cast<std::size_t>(Pieces) : 64 / s;
  std::size_t i = 0, t = 0;
  for (; i + 64 + kGram <= n; i += 64) {
    std::uint64_t any = 0;
    if constexpr (Pieces > 0) {
#pragma GCC unroll 8
      for (int k = 0; k < Pieces; ++k) any |= sieveBit(bits, shift, p + t + static_cast<std::size_t>(k) * s);
    } else {
      for (std::size_t k = 0; k < count; ++k) any |= sieveBit(bits, shift, p + t + k * s);
    }
    std::uint64_t m = signs(p + i);
    if (((any & 1) | m) != 0) [[unlikely]] {
      for (; m != 0; m &= m - 1) signsAt.push_back(i + static_cast<std::size_t>(__builtin_ctzll(m)));
      for (std::size_t k = 0; k < count; ++k)
        if (sieveBit(bits, shift, p + t + k * s) & 1) samples.push_back(t + k * s);
    }
    t += count * s;
  }
  iOut = i;
  tOut = t;
}

// The pass with the number of pieces a block holds known when compiled, for the strides that short
// values give.
template <class Signs>
inline void scanBlocks(const Sieve& sieve, std::string_view text, std::vector<std::size_t>& signsAt,
                       std::vector<std::size_t>& samples, Signs signs) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0, t = 0;
  switch (64 / sieve.stride) {
    case 1:
      blocks<1>(sieve, p, n, signsAt, samples, i, t, signs);
      break;
    case 2:
      blocks<2>(sieve, p, n, signsAt, samples, i, t, signs);
      break;
    case 3:
      blocks<3>(sieve, p, n, signsAt, samples, i, t, signs);
      break;
    case 4:
      blocks<4>(sieve, p, n, signsAt, samples, i, t, signs);
      break;
    case 5:
      blocks<5>(sieve, p, n, signsAt, samples, i, t, signs);
      break;
    case 6:
      blocks<6>(sieve, p, n, signsAt, samples, i, t, signs);
      break;
    default:
      blocks<0>(sieve, p, n, signsAt, samples, i, t, signs);
      break;
  }
  for (; i < n; ++i)
    if (sieve.SignAt(p + i, i + 1 < n)) signsAt.push_back(i);
  samplePieces(sieve, p, n, t, samples);
}

}  // namespace

// On a processor without wide vectors: eight bytes at a time for the signs.
void Matcher::scanPortable(const Sieve& sieve, std::string_view text, Candidates& out) {
  const char* end = text.data() + text.size();
  scanBlocks(sieve, text, out.signs, out.samples, [&sieve, end](const char* q) {
    std::uint64_t m = 0;
    for (int w = 0; w < 8; ++w) {
      std::uint64_t bytes;
      std::memcpy(&bytes, q + 8 * w, 8);
      if (!AnyByteIs(bytes, '%') && !AnyByteIs(bytes, '\\') && !(sieve.blank && AnyByteIs(bytes, '+'))) continue;
      for (int k = 0; k < 8; ++k) {
        const char* at = q + 8 * w + k;
        if (sieve.SignAt(at, at + 1 < end)) m |= std::uint64_t{1} << (8 * w + k);
      }
    }
    return m;
  });
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

// A byte is a sign when the table holds it at its low nibble; a backslash counts only before a byte
// it may escape that some value holds (JSON is full of "\/").
template <SignKind Kind>
__attribute__((target("avx2"))) inline __m256i signsAvx2(const char* q, __m256i signs, __m256i escapes) {
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
  if constexpr (Kind == SignKind::kPercent) {
    return _mm256_cmpeq_epi8(c, _mm256_set1_epi8('%'));
  } else {
    const __m256i sign = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(signs, c), c);
    if constexpr (Kind == SignKind::kNoEscape) return sign;
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 1));
    const __m256i escape = _mm256_and_si256(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('\\')),
                                            _mm256_cmpeq_epi8(_mm256_shuffle_epi8(escapes, next), next));
    return _mm256_or_si256(sign, escape);
  }
}

// One pass over 64-byte blocks with Pieces sampled pieces beside each (0: counted at run time). The
// usual block holds neither a sign nor a piece that passes the sieve: one test of the two, and the
// exact positions only for the few that do.
template <SignKind Kind, int Pieces>
__attribute__((target("avx2,bmi,bmi2"))) inline void blocksAvx2(const Sieve& sieve, const char* p, std::size_t n,
                                                                Candidates& out, std::size_t& iOut, std::size_t& tOut) {
  const __m256i signs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sieve.signLut));
  const __m256i escapes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sieve.escapeLut));
  const std::uint64_t* bits = sieve.firsts.data();
  const unsigned shift = sieve.shift;
  const std::size_t s = sieve.stride;
  const std::size_t count = Pieces > 0 ? static_cast<std::size_t>(Pieces) : 64 / s;
  // Pointers rather than offsets, and the pieces' step kept apart from the blocks': fewer registers
  // live in the loop and no counter kept on the stack (a few percent on a long text).
  const char* q = p;       // the block
  const char* sample = p;  // the first piece sampled beside it
  const char* const stop = n >= 64 + kGram ? p + (n - 64 - kGram) : nullptr;
  const std::size_t step = count * s;
  for (; stop != nullptr && q <= stop; q += 64, sample += step) {
    std::uint64_t any = 0;
    if constexpr (Pieces > 0) {
#pragma GCC unroll 8
      for (int k = 0; k < Pieces; ++k) any |= sieveBit(bits, shift, sample + static_cast<std::size_t>(k) * s);
    } else {
      for (std::size_t k = 0; k < count; ++k) any |= sieveBit(bits, shift, sample + k * s);
    }
    const __m256i a = signsAvx2<Kind>(q, signs, escapes), b = signsAvx2<Kind>(q + 32, signs, escapes);
    const __m256i hit = _mm256_or_si256(a, b);
    if ((any & 1) != 0 || !_mm256_testz_si256(hit, hit)) [[unlikely]] {
      const auto i = static_cast<std::size_t>(q - p), t = static_cast<std::size_t>(sample - p);
      std::uint64_t m = static_cast<std::uint32_t>(_mm256_movemask_epi8(a)) |
                        std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(b))} << 32;
      for (; m != 0; m &= m - 1) out.signs.push_back(i + static_cast<std::size_t>(__builtin_ctzll(m)));
      for (std::size_t k = 0; k < count; ++k)
        if (sieveBit(bits, shift, p + t + k * s) & 1) out.samples.push_back(t + k * s);
    }
  }
  iOut = static_cast<std::size_t>(q - p);
  tOut = static_cast<std::size_t>(sample - p);
}

// The pass with the number of pieces a block holds known when compiled, for the strides that short
// values give.
template <SignKind Kind>
__attribute__((target("avx2,bmi,bmi2"))) inline void blocksByStrideAvx2(const Sieve& sieve, const char* p,
                                                                        std::size_t n, Candidates& out, std::size_t& i,
                                                                        std::size_t& t) {
  switch (64 / sieve.stride) {
    case 1:
      return blocksAvx2<Kind, 1>(sieve, p, n, out, i, t);
    case 2:
      return blocksAvx2<Kind, 2>(sieve, p, n, out, i, t);
    case 3:
      return blocksAvx2<Kind, 3>(sieve, p, n, out, i, t);
    case 4:
      return blocksAvx2<Kind, 4>(sieve, p, n, out, i, t);
    case 5:
      return blocksAvx2<Kind, 5>(sieve, p, n, out, i, t);
    case 6:
      return blocksAvx2<Kind, 6>(sieve, p, n, out, i, t);
    default:
      return blocksAvx2<Kind, 0>(sieve, p, n, out, i, t);
  }
}

// The signs in one 64-byte block at q (which may read q[64]), as a bit a byte.
template <SignKind Kind>
__attribute__((target("avx2,bmi,bmi2"))) inline std::uint64_t blockSignsAvx2(const Sieve& sieve, const char* q) {
  const __m256i signs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sieve.signLut));
  const __m256i escapes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sieve.escapeLut));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(signsAvx2<Kind>(q, signs, escapes))) |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(signsAvx2<Kind>(q + 32, signs, escapes)))} << 32;
}

// The signs of text[i, n) that the blocks left (fewer than 68 bytes), with the same vector test: a
// last block that overlaps the ones before it, its bits before i dropped, or for a text shorter than a
// block a copy of it padded with zero bytes, which are never a sign. A backslash at the very end
// escapes nothing, so the last byte needs no byte after it.
template <SignKind Kind>
__attribute__((target("avx2,bmi,bmi2"))) inline void tailAvx2(const Sieve& sieve, const char* p, std::size_t n,
                                                              std::size_t i, Candidates& out) {
  if (i >= n) return;
  if (n > 64) {
    const std::size_t last = n - 65;  // the block [last, last + 64) reads p[n - 1]
    for (; i < last; ++i)
      if (sieve.SignAt(p + i, true)) out.signs.push_back(i);
    for (std::uint64_t m = blockSignsAvx2<Kind>(sieve, p + last) >> (i - last); m != 0; m &= m - 1)
      out.signs.push_back(i + static_cast<std::size_t>(__builtin_ctzll(m)));
    if (sieve.SignAt(p + n - 1, false)) out.signs.push_back(n - 1);
    return;
  }
  alignas(32) char padded[96] = {};
  std::memcpy(padded, p, n);
  for (std::uint64_t m = blockSignsAvx2<Kind>(sieve, padded); m != 0; m &= m - 1)
    out.signs.push_back(static_cast<std::size_t>(__builtin_ctzll(m)));
}

}  // namespace

// Everything the pass calls is compiled into it, with the instructions it may use.
__attribute__((target("avx2,bmi,bmi2"))) void Matcher::scanAvx2(const Sieve& sieve, std::string_view text,
                                                                Candidates& out) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0, t = 0;
  const SignKind kind = sieve.Kind();
  if (kind == SignKind::kAll) {
    blocksByStrideAvx2<SignKind::kAll>(sieve, p, n, out, i, t);
    tailAvx2<SignKind::kAll>(sieve, p, n, i, out);
  } else if (kind == SignKind::kNoEscape) {
    blocksByStrideAvx2<SignKind::kNoEscape>(sieve, p, n, out, i, t);
    tailAvx2<SignKind::kNoEscape>(sieve, p, n, i, out);
  } else {
    blocksByStrideAvx2<SignKind::kPercent>(sieve, p, n, out, i, t);
    tailAvx2<SignKind::kPercent>(sieve, p, n, i, out);
  }
  samplePieces(sieve, p, n, t, out.samples);
}

#else
void Matcher::scanAvx2(const Sieve& sieve, std::string_view text, Candidates& out) { scanPortable(sieve, text, out); }
#endif

// Raw occurrences: every one of them holds one of its first pieces at a sampled position. A piece of
// another spelling, or of a value that another spelling may follow, asks for a run from where its
// occurrence would begin.
void Matcher::rawAt(std::string_view text, const std::vector<std::size_t>& samples, const std::vector<Gram>& grams,
                    std::vector<Span>& found, std::vector<Run>& runs) const {
  const char* p = text.data();
  for (const std::size_t t : samples) {
    auto range = std::equal_range(grams.begin(), grams.end(), Gram{PieceAt(p + t), 0, 0});
    for (auto it = range.first; it != range.second; ++it) {
      const auto off = static_cast<std::size_t>(it->offset);
      if (t < off) continue;
      const std::size_t start = t - off;
      if ((it->checks & kRunCheck) != 0) runs.push_back({start, t});
      const std::string& v = values_[static_cast<std::size_t>(it->value)];
      if ((it->checks & kRawCheck) == 0 || start + v.size() > text.size()) continue;
      if (std::memcmp(p + start, v.data(), v.size()) == 0) found.push_back({start, start + v.size()});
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
// that reach the same state at the same position go on as one. A run starts where the occurrences of
// its marks may begin (runStart for a sign, the start a sampled piece gives), takes in the runs that
// start before it has ended, and ends once every path it follows began after the last mark.
void Matcher::exactRuns(std::string_view text, std::vector<Run> runs, std::vector<Span>& found) const {
  struct Token {
    unsigned char byte;
    std::size_t length;
  };
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.start < b.start; });
  std::vector<std::int32_t> pending[4];  // the states at positions i .. i+3
  std::size_t m = 0;
  while (m < runs.size()) {
    std::size_t i = runs[m].start;
    for (auto& set : pending) set.clear();
    pending[i & 3].push_back(0);
    std::size_t last = runs[m].mark;
    for (; i < text.size(); ++i) {
      for (; m < runs.size() && runs[m].start <= i; ++m) last = std::max(last, runs[m].mark);
      if (i > last && (m == runs.size() || runs[m].start > i)) {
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
  if (values_.empty() || text.size() < shortest_) return found;
  Candidates seen;
  const bool shortText = text.size() <= kShortText;
  const Sieve& sieve = shortText ? shortSieve_ : sieve_;
  const std::vector<Gram>* grams = &firstGrams_;
  bool spelledUnseen = false;  // "+" and escapes were sampled as pieces, not looked for byte by byte
  if (avx512_ && !shortText) {
    scanAvx512(sieve, wideSieve_, text, seen);
    grams = &wideGrams_;
    spelledUnseen = wideSieve_.spelled;
  } else if (avx2_) {
    scanAvx2(sieve, text, seen);
  } else {
    scanPortable(sieve, text, seen);
  }
  std::vector<Run> runs;
  if (!seen.samples.empty()) rawAt(text, seen.samples, *grams, found, runs);
  for (const std::size_t at : seen.signs)
    if (markAt(text, at)) runs.push_back({runStart(text, at, spelledUnseen), at});
  if (!runs.empty()) exactRuns(text, std::move(runs), found);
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
