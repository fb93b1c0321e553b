// Finds every occurrence of a fixed set of secret values in a text, in every form a value travels in
// (raw, percent-encoded in either hex case with "+" for a blank, JSON-escaped, any mix), in one pass
// whose cost does not grow with the number of values.
//
// Immutable once built: any number of threads may call Find at once.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace platform::secrets {

// Values are looked for by their pieces: four bytes read as one number, in the processor's byte order.
inline constexpr std::size_t kGram = 4;
inline std::uint32_t PieceAt(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Bytes [begin, end) of a text.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Which signs the values make worth a look: a percent sign always; a plus when some value holds a
// blank; a backslash before '"', '\\' or '/' when some value holds that byte. Values without a blank or
// those three (the configured passwords, the access tokens) leave one comparison a byte.
enum class SignKind { kPercent, kNoEscape, kAll };

// What the fast pass of a Matcher over a text needs: which 4-byte pieces may begin a sampled stretch of a value,
// and which signs may begin a byte spelled in another form.
struct Sieve {
  std::size_t stride = 1;             // sampled pieces lie this far apart: shortest value - 3
  std::vector<std::uint64_t> firsts;  // a filter over the hashed first `stride` pieces of every value
  unsigned shift = 15;                // `firsts` holds 2^(32 - shift) bits
  bool blank = false;                 // "+" may spell a byte of a value
  bool escaped[256] = {};             // the bytes a backslash may escape that some value holds
  // By low nibble, twice over (one table for each 16 bytes of a vector): the sign '%' or '+'
  // with it, else a byte without it; the same for the bytes in `escaped`.
  unsigned char signLut[32] = {};
  unsigned char escapeLut[32] = {};

  SignKind Kind() const {
    return escaped[static_cast<unsigned char>('"')] || escaped[static_cast<unsigned char>('\\')] ||
                   escaped[static_cast<unsigned char>('/')]
               ? SignKind::kAll
           : blank ? SignKind::kNoEscape
                   : SignKind::kPercent;
  }
  // Whether the sign at p[0] is worth a closer look; p[1] exists when `next`.
  bool SignAt(const char* p, bool next) const {
    return p[0] == '%' || (p[0] == '+' && blank) || (p[0] == '\\' && next && escaped[static_cast<unsigned char>(p[1])]);
  }
};
// What the widest pass over a long text needs besides a Sieve's signs. Values are taken in two
// lengths: short ones (the configured passwords) are sampled every `shortStride` bytes and put
// through two 1024-bit filters that the pass holds in vector registers, so that the five or so pieces
// a block costs a few instructions for all of them together; long ones (access tokens) need one piece
// every 96 bytes, put through a bit filter in memory.
struct WideSieve {
  static constexpr std::size_t kLongStride = 96;             // a long value's pieces: two a step
  static constexpr std::size_t kLongFrom = kLongStride + 3;  // the shortest long value
  static bool IsShort(std::size_t length) { return length < kLongFrom; }
  static constexpr std::size_t kStep = 192;  // bytes the pass takes at a time
  // A piece p passes filter f when, for both of the two upper bytes j of h = p * kFactors[f], the byte
  // (h >> 8j) & 127 of the filter holds the bit (g >> 8j) & 7 of the other product g (mod 2^32):
  // four bits of a few percent set, each drawn from bytes of the piece well mixed.
  static constexpr std::uint32_t kFactors[2] = {0x9E3779B1u, 0x85EBCA77u};

  bool usable = false;  // the short values' pieces are few enough for the register filters
  // The filters also hold the pieces of every spelling with "+" for a blank or a JSON escape that may
  // begin an occurrence, so that only percent signs are looked for byte by byte.
  bool spelled = false;
  std::size_t shortStride = 1;  // 1, 2, 3, 4, 6 or 12: a divisor of kStep / 16
  unsigned char filters[2][128] = {};
  bool anyLong = false;
  std::vector<std::uint64_t> longBits;  // 2^(32 - longShift) bits over the long values' first 96 pieces
  unsigned longShift = 20;

  // The byte and the bit a piece takes in filter f, for upper byte j (2 or 3) of its product.
  static unsigned FilterByte(std::uint32_t piece, int f, int j) { return piece * kFactors[f] >> (8 * j) & 127; }
  static unsigned FilterBit(std::uint32_t piece, int f, int j) { return piece * kFactors[1 - f] >> (8 * j) & 7; }

  // The register filters and the long values' filter, a piece at a time (for the last bytes of a text).
  bool ShortMayBe(std::uint32_t piece) const {
    for (int f = 0; f < 2; ++f)
      for (int j = 2; j < 4; ++j)
        if ((filters[f][FilterByte(piece, f, j)] >> FilterBit(piece, f, j) & 1) == 0) return false;
    return true;
  }
  // The bit a piece takes in the long values' filter, and whether it is set there.
  std::uint32_t LongBit(std::uint32_t piece) const { return (piece * kFactors[0]) >> longShift; }
  bool LongPasses(std::uint32_t piece) const {
    const std::uint32_t bit = LongBit(piece);
    return (longBits[bit >> 6] >> (bit & 63) & 1) != 0;
  }
  bool LongMayBe(std::uint32_t piece) const { return anyLong && LongPasses(piece); }
};
// Where a fast pass over a text found something to look at closely.
struct Candidates {
  std::vector<std::size_t> signs;    // where '%', '+' or a backslash before a byte in `escaped` stands
  std::vector<std::size_t> samples;  // sampled positions whose piece passed the filter
};

// The widest pass a Matcher may use; it uses the widest of these the processor has. Every pass finds
// the same spans; the narrower ones are for processors without the wider vectors, and for tests.
enum class Pass { kPortable, kAvx2, kAvx512 };

class Matcher {
 public:
  // `values` are at least four bytes each.
  explicit Matcher(std::vector<std::string> values, Pass widest = Pass::kAvx512);

  // The spans of `text` covered by an occurrence of a value, in order; overlapping or adjacent
  // occurrences come back as one span.
  std::vector<Span> Find(std::string_view text) const;

 private:
  // Aho–Corasick over the values' bytes; a text byte sequence that spells a byte in another form is
  // fed to it as that byte, on a path of its own beside the raw one.
  struct Node {
    std::vector<std::pair<unsigned char, std::int32_t>> next;
    std::int32_t fail = 0;
    std::int32_t value = -1;   // the value that ends here, or -1
    std::int32_t output = -1;  // the nearest node on the fail chain where a value ends, or -1
    std::int32_t depth = 0;    // bytes from the root
  };
  // One 4-byte piece of a spelling of a value: which value, and how far from the start of the
  // occurrence it stands. A raw piece is checked against the raw value; one of a value that another
  // spelling may follow starts a close look from where the occurrence would begin.
  enum GramCheck : std::uint8_t { kRawCheck = 1, kRunCheck = 2 };
  struct Gram {
    std::uint32_t bytes;
    std::int32_t value;
    std::int32_t offset;
    std::uint8_t checks = kRawCheck;
    bool operator<(const Gram& o) const { return bytes < o.bytes; }
  };
  // A close look at the text from `start` on, for occurrences that hold the byte at `mark`.
  struct Run {
    std::size_t start;
    std::size_t mark;
  };

  static void scanPortable(const Sieve& sieve, std::string_view text, Candidates& out);
  static void scanAvx2(const Sieve& sieve, std::string_view text, Candidates& out);
  static void scanAvx512(const Sieve& sieve, const WideSieve& wide, std::string_view text, Candidates& out);

  void fillSieve(Sieve& sieve, unsigned bits) const;
  void fillWideSieve();
  std::int32_t step(std::int32_t state, unsigned char b) const;
  void exactRuns(std::string_view text, std::vector<Run> runs, std::vector<Span>& found) const;
  void rawAt(std::string_view text, const std::vector<std::size_t>& samples, const std::vector<Gram>& grams,
             std::vector<Span>& found, std::vector<Run>& runs) const;
  void addWideGrams(std::size_t value, std::size_t limit, bool spelled);
  std::size_t runStart(std::string_view text, std::size_t mark, bool spelledUnseen) const;
  bool mayBeGram(const char* p) const;
  std::size_t earliestStart(std::string_view text, std::size_t end, const std::string& value) const;
  bool markAt(std::string_view text, std::size_t i) const;

  std::vector<std::string> values_;
  std::vector<Node> nodes_;
  std::int32_t rootNext_[256];
  bool inValue_[256] = {};               // bytes some value holds
  bool begins_[256] = {};                // bytes some value begins with
  std::bitset<256> follows_[256];        // by byte: the bytes before it in some value
  bool blank_ = false;                   // some value holds a blank: "+" may spell one
  bool escapable_ = false;               // some value holds '"', '\' or '/': a JSON escape may spell one
  std::size_t longest_ = 0;              // the longest value
  std::size_t shortest_ = 0;             // the shortest value: no spelling of a value is shorter
  std::vector<std::uint64_t> gramBits_;  // a filter over every hashed piece of every value
  unsigned gramBitCount_ = 0;            // the filter holds 2^gramBitCount_ bits
  std::vector<Gram> firstGrams_;         // each value's first sieve_.stride pieces, sorted by bytes
  Sieve sieve_;                          // for long texts
  Sieve shortSieve_;                     // the same sized to the pieces, for short ones
  WideSieve wideSieve_;                  // for long texts, on a processor with 64-byte vectors
  std::vector<Gram> wideGrams_;          // the pieces wideSieve_ samples, where they stand, sorted by bytes
  bool avx2_ = false;                    // the processor has 32-byte vectors (and BMI2)
  bool avx512_ = false;                  // ... and 64-byte ones with byte permutes, and wideSieve_ is usable
};

}  // namespace platform::secrets
