#include "platform/secrets/secret_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "secret_reference.h"

namespace platform::secrets {
namespace {

using secret_reference::reference;

std::string shown(const std::vector<Span>& spans) {
  std::string out;
  for (const auto& s : spans) out += "[" + std::to_string(s.begin) + "," + std::to_string(s.end) + ")";
  return out;
}

// `value` with each byte in a form drawn at random: raw, percent-encoded in either case, "+" for a
// blank, JSON-escaped.
std::string randomSpelling(std::string_view value, std::mt19937& rng) {
  static const char* kHex[] = {"0123456789ABCDEF", "0123456789abcdef"};
  std::string out;
  for (unsigned char c : value) {
    switch (rng() % 4) {
      case 0:
        out += static_cast<char>(c);
        break;
      case 1:
        out += '%';
        out += kHex[rng() % 2][c >> 4];
        out += kHex[rng() % 2][c & 15];
        break;
      case 2:
        out += c == ' ' ? std::string("+") : std::string(1, static_cast<char>(c));
        break;
      default:
        if (c == '"' || c == '\\' || c == '/') out += '\\';
        out += static_cast<char>(c);
    }
  }
  return out;
}

TEST(SecretMatcher, FindsWhatTryingEveryValueEverywhereFinds) {
  const std::vector<std::string> values = {"Wx2'x\"y%+&=; \xc3\xbc\xe7\xa7\x98z",
                                           "3f9a0c77e1d24b5a",
                                           "a%41b",
                                           "p\\/q\"r",
                                           "abcd",
                                           "bcde",
                                           "ab c",
                                           "zz%zz",
                                           "4f%3F",
                                           "orvane-db-pass",
                                           "\xe7\xa7\x98\xe5\xaf\x86\xe7\xa0\x81"};
  const Matcher matcher(values);
  std::mt19937 rng(20210309);
  const std::string noise = "%%%+++\\\\\\\"//3fF4a1b0 &=;abcdezq\xc3\xbc\xe7\xa7";
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const int pieces = 1 + static_cast<int>(rng() % 8);
    for (int p = 0; p < pieces; ++p) {
      const std::string& v = values[rng() % values.size()];
      switch (rng() % 3) {
        case 0:
          text += randomSpelling(v, rng);
          break;
        case 1:
          text += randomSpelling(v.substr(0, rng() % v.size()), rng);  // a prefix that is no value
          break;
        default:
          for (int n = static_cast<int>(rng() % 6); n >= 0; --n) text += noise[rng() % noise.size()];
      }
    }
    SCOPED_TRACE(text);
    EXPECT_EQ(shown(matcher.Find(text)), shown(reference(text, values)));
  }
}

TEST(SecretMatcher, OccurrencesNextToSignsAndAtTheEdgesAreFound) {
  const std::string hex = "3f9a0c77e1d24b5a";
  const Matcher matcher({hex, "abcd", "ab cdefgh"});
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"after a percent sign and a digit", "100%4" + hex + "%", "[5,21)"},
      {"after an escape of its first bytes", "%33f9a0c77e1d24b5a", "[0,18)"},
      {"the whole text", hex, "[0,16)"},
      {"at the end of a long text", std::string(5000, 'x') + hex, "[5000,5016)"},
      {"a blank as plus, far from anything", std::string(3000, '-') + "ab+cdefgh" + std::string(3000, '-'),
       "[3000,3009)"},
      {"adjacent ones are one span", "abcdabcd", "[0,8)"},
      {"a piece of one is nothing", "abc " + hex.substr(1), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(matcher.Find(c.text)), c.want);
  }
}

// The fast pass looks at 64-byte blocks, samples one piece every (shortest value - 3) bytes and leaves
// the last bytes of a text to a byte-wise loop; it compares for the signs the values make worth a look
// (a percent sign alone without a blank or an escapable byte in any value). Occurrences in any form, of
// the shortest and the longest values, on either side of every block edge, at every alignment and in
// texts shorter than a block, are found by the wide and by the portable pass as by the reference.
// `n` signs of letters and digits drawn from `seed`, as an access token is made of.
std::string tokenLike(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  while (out.size() < n) out += alphabet[rng() % 62];
  return out;
}

// Value sets that take each kind of fast pass: short and long values, signs worth a look or not.
std::vector<std::vector<std::string>> passSets() {
  const std::string token(136, 'k');
  return {
      {"abcd", "a b/c"},                         // the shortest values: a piece at every byte
      {"edb-writer-77Lm", "p\"q r\\s/t%u+v-w"},  // five pieces a block
      {"Wx2'x\"y%+&=; \xc3\xbc\xe7\xa7\x98z", "orvane-db-Pa55w0rd"},
      {token + "Q7", token + "x/y"},  // fewer than one piece a block
      // Neither a blank nor an escapable byte: only percent signs are looked at.
      {"edb-writer-77Lm", "orvane-db-Pa55w0rd", "5ec2e7a9b1c04d6f8e3a2b1c0d9e8f7a", token + "Q7"},
      {"abcd", "wxyz"},
      {"ab c", "kl mnop"},  // a blank and no escapable byte: plus signs too
      {"wxyz", "end "},     // a plus sign as the last byte of a text may end a value
      // Every short stride the widest pass takes: 2, 3, 4 and 6.
      {"five5", "sixsix"},
      {"pass-wd9", "k3y%v+lu"},
      {"abc/defgh", token + "Q7"},
      // Values just long enough to be sampled once every 96 bytes, beside a short one.
      {tokenLike(99, 99), tokenLike(140, 140), "edb-writer-77Lm"},
  };
}

// JSON-like text full of the signs the fast pass looks at: `n` bytes of it drawn at random.
std::string fillerText(std::size_t n, std::mt19937& rng) {
  static const std::string kFiller = "{\"u\":\"https:\\/\\/e.x\\/p\",\"n\":12.5%,+} ";
  std::string text;
  while (text.size() < n) text += kFiller[rng() % kFiller.size()];
  return text;
}

// The same values through each pass a processor may take: the widest it has, 32-byte vectors, none.
struct Passes {
  explicit Passes(const std::vector<std::string>& values)
      : widest(values), avx2(values, Pass::kAvx2), portable(values, Pass::kPortable) {}
  Matcher widest, avx2, portable;
};

// Every pass over `text` finds the spans `want` shows.
void expectEveryPassFinds(const Passes& passes, const std::string& text, const std::string& want) {
  EXPECT_EQ(shown(passes.widest.Find(text)), want);
  EXPECT_EQ(shown(passes.avx2.Find(text)), want);
  EXPECT_EQ(shown(passes.portable.Find(text)), want);
}

TEST(SecretMatcher, EveryPassFindsOccurrencesAcrossBlockEdges) {
  const auto sets = passSets();
  std::mt19937 rng(64);
  for (const auto& values : sets) {
    const Passes passes(values);
    for (std::size_t length :
         {std::size_t{0}, std::size_t{3}, std::size_t{31}, std::size_t{63}, std::size_t{64}, std::size_t{67},
          std::size_t{68}, std::size_t{130}, std::size_t{200}, std::size_t{330}}) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::string text = fillerText(length, rng);
        const std::string& v = values[rng() % values.size()];
        text.insert(at, rng() % 2 ? v : randomSpelling(v, rng));
        SCOPED_TRACE(text);
        expectEveryPassFinds(passes, text, shown(reference(text, values)));
      }
    }
  }
}

// The last bytes of a text after the whole blocks, of every length: an occurrence in any form that
// ends a few bytes before the end of the text, in texts of every length up to a few blocks, so that it
// falls in the tail, across the edge between the blocks and the tail or the overlapping last block.
TEST(SecretMatcher, EveryPassFindsOccurrencesInTheTail) {
  std::mt19937 rng(65);
  for (const auto& values : passSets()) {
    const Passes passes(values);
    for (std::size_t after : {std::size_t{0}, std::size_t{2}, std::size_t{33}}) {
      for (std::size_t before = 0; before <= 140; ++before) {
        const std::string& v = values[rng() % values.size()];
        std::string text = fillerText(before, rng);
        text += rng() % 4 == 0 ? v : randomSpelling(v, rng);
        text += fillerText(after, rng);
        SCOPED_TRACE(text);
        expectEveryPassFinds(passes, text, shown(reference(text, values)));
      }
    }
  }
}

// Short texts (log lines, error texts) go through a smaller sieve than long ones (bodies): texts on
// either side of the size where the sieve changes, with few values and with the registry full, find
// every occurrence the reference finds, raw and in other forms, at random places.
TEST(SecretMatcher, ShortAndLongTextsFindTheSameOccurrences) {
  std::mt19937 rng(4096);
  std::vector<std::string> full = {"edb-writer-77Lm", "orvane-db-Pa55w0rd", "5ec2e7a9b1c04d6f8e3a2b1c0d9e8f7a"};
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
  while (full.size() < 128) {
    std::string token;
    for (int i = 0; i < 136; ++i) token += alphabet[rng() % 64];
    full.push_back(token);
  }
  for (const auto& values : {std::vector<std::string>(full.begin(), full.begin() + 3), full}) {
    const Passes passes(values);
    for (std::size_t length : {std::size_t{4000}, std::size_t{4096}, std::size_t{4097}, std::size_t{9000}}) {
      for (int round = 0; round < 24; ++round) {
        std::string text = fillerText(length, rng);
        const std::string& v = values[rng() % values.size()];
        const std::string spelled = round % 2 ? v : randomSpelling(v, rng);
        const std::size_t at = rng() % (length - spelled.size());
        text.replace(at, spelled.size(), spelled);
        text.resize(length);
        SCOPED_TRACE(length);
        // The filler spells no value: the reference needs only the stretch around the one put in.
        const std::size_t from = at > 64 ? at - 64 : 0;
        std::vector<Span> want_spans = reference(std::string_view(text).substr(from, spelled.size() + 128), values);
        for (Span& span : want_spans) span = {span.begin + from, span.end + from};
        const std::string want = shown(want_spans);
        EXPECT_FALSE(want.empty());
        expectEveryPassFinds(passes, text, want);
      }
    }
  }
}

// Long texts take the widest pass in steps of 192 bytes while 320 are left, then the last bytes a piece
// at a time on the same grids. An occurrence in any form at every offset across a step edge, and at
// every offset of the last 520 bytes (where the steps end and the last bytes begin), is found by every
// pass.
TEST(SecretMatcher, EveryPassFindsOccurrencesInLongTexts) {
  std::mt19937 rng(192);
  const auto findsAround = [&](const Passes& passes, const std::vector<std::string>& values, std::string text,
                               std::size_t at, const std::string& spelled) {
    text.replace(at, spelled.size(), spelled);
    const std::size_t from = at > 64 ? at - 64 : 0;
    std::vector<Span> want = reference(std::string_view(text).substr(from, spelled.size() + 128), values);
    for (Span& span : want) span = {span.begin + from, span.end + from};
    SCOPED_TRACE(testing::Message() << "length " << text.size() << " at " << at << ": " << spelled);
    ASSERT_FALSE(want.empty());
    expectEveryPassFinds(passes, text, shown(want));
  };
  for (const auto& values : passSets()) {
    const Passes passes(values);
    const std::string filler = fillerText(4800, rng);
    for (std::size_t at = 20 * 192 - 200; at < 20 * 192 + 200; ++at) {
      const std::string& v = values[rng() % values.size()];
      findsAround(passes, values, filler, at, rng() % 2 ? v : randomSpelling(v, rng));
    }
    for (const std::size_t length : {std::size_t{4097}, std::size_t{4097 + 100}}) {
      for (std::size_t at = length - 520; at < length; ++at) {
        const std::string& v = values[rng() % values.size()];
        const std::string spelled = rng() % 2 ? v : randomSpelling(v, rng);
        if (at + spelled.size() <= length) findsAround(passes, values, filler.substr(0, length), at, spelled);
      }
    }
  }
}

// The widest pass finds "+" for a blank and JSON escapes by the pieces their spellings put at the
// sampled positions, not byte by byte: occurrences spelled with those alone (every such byte, or only
// the last one, after a raw stretch), and with one percent-encoded byte after them, at every offset
// across a step edge.
TEST(SecretMatcher, SpellingsWithoutPercentSignsAreFoundInLongTexts) {
  std::mt19937 rng(193);
  const auto spelled = [](const std::string& v, bool onlyLast, bool percentAfter) {
    std::size_t last = 0;
    for (std::size_t k = 0; k < v.size(); ++k)
      if (v[k] == ' ' || v[k] == '"' || v[k] == '\\' || v[k] == '/') last = k;
    std::string out;
    for (std::size_t k = 0; k < v.size(); ++k) {
      const char c = v[k];
      const bool spell = !onlyLast || k == last;
      if (spell && c == ' ') {
        out += '+';
      } else if (spell && (c == '"' || c == '\\' || c == '/')) {
        out += '\\';
        out += c;
      } else if (percentAfter && k == last + 1) {
        static const char* kHex = "0123456789ABCDEF";
        out += '%';
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 15];
      } else {
        out += c;
      }
    }
    return out;
  };
  for (const auto& values : passSets()) {
    const Passes passes(values);
    const std::string filler = fillerText(4800, rng);
    for (const std::string& v : values) {
      if (v.find_first_of(" \"\\/") == std::string::npos) continue;
      for (int form = 0; form < 4; ++form) {
        const std::string occurrence = spelled(v, form & 1, form & 2);
        for (std::size_t at = 20 * 192 - 200; at < 20 * 192 + 200; at += 1 + rng() % 3) {
          std::string text = filler;
          text.replace(at, occurrence.size(), occurrence);
          const std::size_t from = at - 64;
          std::vector<Span> want = reference(std::string_view(text).substr(from, occurrence.size() + 128), values);
          for (Span& span : want) span = {span.begin + from, span.end + from};
          SCOPED_TRACE(testing::Message() << "at " << at << ": " << occurrence);
          ASSERT_FALSE(want.empty());
          expectEveryPassFinds(passes, text, shown(want));
        }
      }
    }
  }
}

}  // namespace
}  // namespace platform::secrets
