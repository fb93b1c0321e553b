// Finds every occurrence of a fixed set of secret values in a text, in every form a value travels in
// (raw, percent-encoded in either hex case with "+" for a blank, JSON-escaped, any mix), in one pass
// whose cost does not grow with the number of values.
//
// Immutable once built: any number of threads may call Find at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::secrets {

// Bytes [begin, end) of a text.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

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
};
// Where a fast pass over a text found something to look at closely.
struct Candidates {
  std::vector<std::size_t> signs;    // where '%', '+' or a backslash before a byte in `escaped` stands
  std::vector<std::size_t> samples;  // sampled positions whose piece passed the filter
};

class Matcher {
 public:
  // `values` are at least four bytes each. `wide`: the pass over a text uses the processor's wide
  // vectors when it has them; without, the portable pass (the same spans, found more slowly).
  explicit Matcher(std::vector<std::string> values, bool wide = true);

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
  // One 4-byte piece of a value: where it stands in which value.
  struct Gram {
    std::uint32_t bytes;
    std::int32_t value;
    std::int32_t offset;
    bool operator<(const Gram& o) const { return bytes < o.bytes; }
  };

  static void scanPortable(const Sieve& sieve, std::string_view text, Candidates& out);
  static void scanAvx2(const Sieve& sieve, std::string_view text, Candidates& out);

  void fillSieve(Sieve& sieve, unsigned bits) const;
  std::int32_t step(std::int32_t state, unsigned char b) const;
  void exactRuns(std::string_view text, const std::vector<std::size_t>& marks, std::vector<Span>& found) const;
  void rawAt(std::string_view text, const std::vector<std::size_t>& samples, std::vector<Span>& found) const;
  bool mayBeGram(const char* p) const;
  std::size_t earliestStart(std::string_view text, std::size_t end, const std::string& value) const;
  bool markAt(std::string_view text, std::size_t i) const;

  std::vector<std::string> values_;
  std::vector<Node> nodes_;
  std::int32_t rootNext_[256];
  bool inValue_[256] = {};               // bytes some value holds
  bool blank_ = false;                   // some value holds a blank: "+" may spell one
  bool escapable_ = false;               // some value holds '"', '\' or '/': a JSON escape may spell one
  std::size_t longest_ = 0;              // the longest value
  std::size_t shortest_ = 0;             // the shortest value: no spelling of a value is shorter
  std::vector<std::uint64_t> gramBits_;  // a filter over every hashed piece of every value
  unsigned gramBitCount_ = 0;            // the filter holds 2^gramBitCount_ bits
  std::vector<Gram> firstGrams_;         // each value's first sieve_.stride pieces, sorted by bytes
  Sieve sieve_;                          // for long texts
  Sieve shortSieve_;                     // the same sized to the pieces, for short ones
  bool avx2_ = false;                    // the processor has 32-byte vectors (and BMI2)
};

}  // namespace platform::secrets
