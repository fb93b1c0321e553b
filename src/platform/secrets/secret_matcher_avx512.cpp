// The widest pass over a long text: 192 bytes a step with 64-byte vectors and byte permutes. Each step
// tests its three blocks for signs, gathers the short values' sampled pieces of the step into one or more
// vectors and puts them through the register filters together, and probes the long values' filter
// twice. A step that passes all of it (almost every step of ordinary text) costs about twenty vector
// instructions; the few others are looked at position by position.
#include <cstdint>

#include "platform/secrets/secret_matcher.h"

#if defined(__x86_64__) || defined(__i386__)
#if !defined(__clang__)
// This compiler's own 64-byte intrinsics start from an undefined vector, which it then warns about.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif

namespace platform::secrets {

#if defined(__x86_64__) || defined(__i386__)
namespace {

constexpr std::size_t kStep = WideSieve::kStep;
// A step reads up to 304 bytes from its start: the pieces of its last vector at the shortest strides.
constexpr std::size_t kReach = 320;

#define ORVANE_WIDEST __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512bitalg,bmi,bmi2")))

// What a step holds in registers for the whole pass.
struct Registers {
  __m512i signLut, escapeLut;
  __m512i low[2], high[2];  // the register filters, 64 bytes each half
  __m512i factor[2];
  __m512i bitPlace;     // each byte's place in its 64-bit lane, in bits
  __m512i first, last;  // stride 12: where the step's 16 pieces stand in its first two blocks, in its last one
  __m512i pieces;       // shorter strides: where a vector's 16 pieces stand in the 128 bytes from its start
};

ORVANE_WIDEST Registers registersFor(const Sieve& sieve, const WideSieve& wide) {
  Registers r;
  r.signLut = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sieve.signLut)));
  r.escapeLut = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sieve.escapeLut)));
  for (int f = 0; f < 2; ++f) {
    r.low[f] = _mm512_loadu_si512(wide.filters[f]);
    r.high[f] = _mm512_loadu_si512(wide.filters[f] + 64);
  }
  for (int f = 0; f < 2; ++f) r.factor[f] = _mm512_set1_epi32(static_cast<int>(WideSieve::kFactors[f]));
  alignas(64) unsigned char first[64], last[64], pieces[64], place[64];
  const std::size_t s = wide.shortStride;
  for (std::size_t k = 0; k < 16; ++k) {
    for (std::size_t j = 0; j < kGram; ++j) {
      const std::size_t at = 12 * k + j;  // pieces 0-10 lie in the first 128 bytes, 11-15 in the last 64
      first[4 * k + j] = static_cast<unsigned char>(at < 128 ? at : 0);
      last[4 * k + j] = static_cast<unsigned char>(at >= 128 ? at - 128 : 0);
      pieces[4 * k + j] = static_cast<unsigned char>(s * k + j);
    }
  }
  for (std::size_t b = 0; b < 64; ++b) place[b] = static_cast<unsigned char>(8 * (b % 8));
  r.first = _mm512_load_si512(first);
  r.last = _mm512_load_si512(last);
  r.pieces = _mm512_load_si512(pieces);
  r.bitPlace = _mm512_load_si512(place);
  return r;
}

// A bit for each byte of the block c (at q, which may read q[64]) that holds a sign worth a look.
template <SignKind Kind>
ORVANE_WIDEST inline __mmask64 signsIn(const char* q, __m512i c, const Registers& r) {
  if constexpr (Kind == SignKind::kPercent) {
    return _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8('%'));
  } else {
    const __mmask64 sign = _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(r.signLut, c), c);
    if constexpr (Kind == SignKind::kNoEscape) return sign;
    const __m512i next = _mm512_loadu_si512(q + 1);
    const __mmask64 backslash = _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8('\\'));
    return _kor_mask64(sign, _mm512_mask_cmpeq_epi8_mask(backslash, _mm512_shuffle_epi8(r.escapeLut, next), next));
  }
}

// Bit 4k + 3 is set when piece k of the 16 (one a 32-bit lane) passes both register filters: each
// byte of a product looks its filter byte up, and its bit in that byte, taken from the other product,
// is tested where it stands.
ORVANE_WIDEST inline std::uint64_t passing(__m512i pieces, const Registers& r) {
  const __m512i seven = _mm512_set1_epi8(7);
  const __m512i h[2] = {_mm512_mullo_epi32(pieces, r.factor[0]), _mm512_mullo_epi32(pieces, r.factor[1])};
  __mmask64 pass = ~__mmask64{0};
#pragma GCC unroll 2
  for (int f = 0; f < 2; ++f) {
    const __m512i bytes = _mm512_permutex2var_epi8(r.low[f], h[f], r.high[f]);
    const __m512i bit = _mm512_ternarylogic_epi32(h[1 - f], seven, r.bitPlace, 0xEA);
    pass = _mm512_mask_bitshuffle_epi64_mask(pass, bytes, bit);
  }
  // Only the two upper bytes of a product are well mixed: both of those must pass.
  const std::uint64_t upper = static_cast<std::uint64_t>(pass) & 0xCCCCCCCCCCCCCCCCull;
  return upper & upper << 1;
}

// The steps from the start of the text while a whole reach is left; returns where they stopped.
// Twelve: the short stride is 12, and a step's pieces make one vector out of its three blocks; else
// 12 / stride vectors, each from two loads. Long: there are long values to probe for.
template <SignKind Kind, bool Twelve, bool Long>
ORVANE_WIDEST std::size_t steps(const Sieve& sieve, const WideSieve& wide, const char* p, std::size_t n,
                                Candidates& out) {
  const Registers r = registersFor(sieve, wide);
  const std::size_t s = wide.shortStride;
  const std::size_t vectors = Twelve ? 1 : kStep / (16 * s);
  constexpr __mmask64 kLastPieces = ~std::uint64_t{0} << 44;  // pieces 11-15 of a stride-12 step
  std::size_t at = 0;
  for (; n - at >= kReach; at += kStep) {
    const char* q = p + at;
    const __m512i a = _mm512_loadu_si512(q), b = _mm512_loadu_si512(q + 64), c = _mm512_loadu_si512(q + 128);
    const __mmask64 s0 = signsIn<Kind>(q, a, r), s1 = signsIn<Kind>(q + 64, b, r), s2 = signsIn<Kind>(q + 128, c, r);
    std::uint64_t pass[12];
    std::uint64_t anyPass = 0;
    if constexpr (Twelve) {
      const __m512i pieces =
          _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(a, r.first, b), kLastPieces, r.last, c);
      anyPass = pass[0] = passing(pieces, r);
    } else {
      for (std::size_t v = 0; v < vectors; ++v) {
        const char* from = q + v * 16 * s;
        const __m512i pieces =
            _mm512_permutex2var_epi8(_mm512_loadu_si512(from), r.pieces, _mm512_loadu_si512(from + 64));
        anyPass |= pass[v] = passing(pieces, r);
      }
    }
    bool longHit = false;
    if constexpr (Long) longHit = wide.LongPasses(PieceAt(q)) | wide.LongPasses(PieceAt(q + WideSieve::kLongStride));
    const std::uint64_t anySign = _cvtmask64_u64(_kor_mask64(_kor_mask64(s0, s1), s2));
    if ((anySign | anyPass | static_cast<std::uint64_t>(longHit)) == 0) [[likely]]
      continue;
    const std::uint64_t signs[3] = {_cvtmask64_u64(s0), _cvtmask64_u64(s1), _cvtmask64_u64(s2)};
    for (std::size_t block = 0; block < 3; ++block)
      for (std::uint64_t m = signs[block]; m != 0; m &= m - 1)
        out.signs.push_back(at + 64 * block + static_cast<std::size_t>(__builtin_ctzll(m)));
    for (std::size_t v = 0; v < vectors; ++v)
      for (std::uint64_t m = pass[v]; m != 0; m &= m - 1)
        out.samples.push_back(at + v * 16 * s + s * static_cast<std::size_t>(__builtin_ctzll(m) / 4));
    if constexpr (Long)
      for (std::size_t t = 0; t < kStep; t += WideSieve::kLongStride)
        if (wide.LongPasses(PieceAt(q + t))) out.samples.push_back(at + t);
  }
  return at;
}

template <SignKind Kind>
ORVANE_WIDEST std::size_t stepsOfKind(const Sieve& sieve, const WideSieve& wide, const char* p, std::size_t n,
                                      Candidates& out) {
  const bool twelve = wide.shortStride == 12;
  if (wide.anyLong)
    return twelve ? steps<Kind, true, true>(sieve, wide, p, n, out) : steps<Kind, false, true>(sieve, wide, p, n, out);
  return twelve ? steps<Kind, true, false>(sieve, wide, p, n, out) : steps<Kind, false, false>(sieve, wide, p, n, out);
}

}  // namespace

// The steps, then the last bytes a piece and a sign at a time, on the same grids: short pieces at every
// multiple of the short stride, long ones at every multiple of 96.
ORVANE_WIDEST void Matcher::scanAvx512(const Sieve& sieve, const WideSieve& wide, std::string_view text,
                                       Candidates& out) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t done = 0;
  if (n >= kReach) {
    // With the spellings' pieces sampled, only percent signs are looked for in the steps.
    switch (wide.spelled ? SignKind::kPercent : sieve.Kind()) {
      case SignKind::kPercent:
        done = stepsOfKind<SignKind::kPercent>(sieve, wide, p, n, out);
        break;
      case SignKind::kNoEscape:
        done = stepsOfKind<SignKind::kNoEscape>(sieve, wide, p, n, out);
        break;
      case SignKind::kAll:
        done = stepsOfKind<SignKind::kAll>(sieve, wide, p, n, out);
        break;
    }
  }
  for (std::size_t i = done; i < n; ++i)
    if (sieve.SignAt(p + i, i + 1 < n)) out.signs.push_back(i);
  for (std::size_t t = done; t + kGram <= n; t += wide.shortStride)
    if (wide.ShortMayBe(PieceAt(p + t))) out.samples.push_back(t);
  if (wide.anyLong)
    for (std::size_t t = done; t + kGram <= n; t += WideSieve::kLongStride)
      if (wide.LongMayBe(PieceAt(p + t))) out.samples.push_back(t);
}

#else
void Matcher::scanAvx512(const Sieve& sieve, const WideSieve&, std::string_view text, Candidates& out) {
  scanPortable(sieve, text, out);
}
#endif

}  // namespace platform::secrets
