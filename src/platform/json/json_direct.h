// A reader that decodes a body straight into its record, without building a parsed value of any of
// it: the ordinary answer of a provider (every key in the letter case of its field, each once, the
// JSON well-formed) is read at the cost of one pass over its bytes. It only ever says "done" for a
// body Decode reads to the very same record without an error; for anything else (an error, a key
// that matches a field only ignoring case, a repeated key, deep nesting, a byte order mark) it gives
// up, and the caller decodes the body the ordinary way, which finds the error and words it.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/type_traits.h"
#include "platform/json/json_record.h"
#include "platform/text/text.h"

namespace platform::json {

namespace direct {

// The field types the reader decodes exactly as decodeValue does. Not float: the tree converts an
// integer straight to it, a double first to double.
template <class T>
constexpr bool Supported();

template <class Bindings>
struct AllSupported;
template <class... B>
struct AllSupported<std::tuple<B...>> {
  template <class Bd>
  struct Member;
  template <class R, class M>
  struct Member<KeyBinding<R, M>> {
    using type = M;
  };
  static constexpr bool value = sizeof...(B) <= 64 && (Supported<typename Member<B>::type>() && ...);
};

template <class T>
constexpr bool Supported() {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, double>) {
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    return sizeof(T) <= sizeof(std::int64_t);
  } else if constexpr (IsVector<T>::value) {
    return Supported<typename T::value_type>();
  } else if constexpr (Record<T>) {
    return AllSupported<decltype(JsonFields(static_cast<const T*>(nullptr)))>::value;
  } else {
    return false;
  }
}

template <class R>
inline constexpr auto kBindings = JsonFields(static_cast<const R*>(nullptr));

class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // The whole text: one object for `out`, nothing but blanks after it.
  template <class R>
  bool top(R& out) {
    blanks();
    if (!at('{') || !record(out)) return false;
    blanks();
    return p_ == end_;
  }

 private:
  // Nesting beyond this is left to the ordinary decoder (and its bound): no answer comes near it.
  static constexpr std::size_t kDeepest = 64;

  bool at(char c) const { return p_ != end_ && *p_ == c; }

  void blanks() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  template <class R>
  bool record(R& out) {
    constexpr std::size_t n = std::tuple_size_v<std::remove_const_t<decltype(kBindings<R>)>>;
    if (++depth_ > kDeepest) return false;
    ++p_;  // '{'
    std::uint64_t seen = 0;
    blanks();
    if (at('}')) {
      ++p_;
      --depth_;
      return true;
    }
    for (;;) {
      if (!at('"')) return false;
      int field = literalField<R>(std::make_index_sequence<n>());
      if (field == kNoField) {
        std::string_view key;
        if (!keyText(key)) return false;
        field = fieldOf<R>(key, std::make_index_sequence<n>());
      }
      blanks();
      if (!at(':')) return false;
      ++p_;
      blanks();
      if (field == kOnlyIgnoringCase) return false;  // which key Decode would choose depends on them all
      if (field == kNoField) {
        if (!skip()) return false;
      } else {
        const std::uint64_t bit = std::uint64_t{1} << field;
        if (seen & bit) return false;  // the last one counts, even a null: left to Decode
        seen |= bit;
        if (!decodeField(static_cast<std::size_t>(field), out, std::make_index_sequence<n>())) return false;
      }
      blanks();
      if (at(',')) {
        ++p_;
        blanks();
        continue;
      }
      if (!at('}')) return false;
      ++p_;
      --depth_;
      return true;
    }
  }

  static constexpr int kNoField = -1;
  static constexpr int kOnlyIgnoringCase = -2;

  // A key of R's fields written bare in the body at p_ (its literal is the key's very bytes): the
  // field, the literal passed over. The usual case, found without reading the literal twice.
  template <class R, std::size_t... I>
  int literalField(std::index_sequence<I...>) {
    static_assert(((bareKey(std::get<I>(kBindings<R>).key)) && ...), "a key that stands for itself in a literal");
    const std::size_t left = static_cast<std::size_t>(end_ - p_);
    int found = kNoField;
    auto is = [&](std::string_view k) {
      return k.size() + 2 <= left && p_[1 + k.size()] == '"' && std::memcmp(p_ + 1, k.data(), k.size()) == 0;
    };
    (void)((is(std::get<I>(kBindings<R>).key)
                ? (found = static_cast<int>(I), p_ += std::get<I>(kBindings<R>).key.size() + 2, true)
                : false) ||
           ...);
    return found;
  }

  static constexpr bool bareKey(std::string_view key) {
    for (const char c : key) {
      if (c < 0x20 || c == '"' || c == '\\' || static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
  }

  template <class R, std::size_t... I>
  static int fieldOf(std::string_view key, std::index_sequence<I...>) {
    int found = kNoField;
    (void)((key == std::get<I>(kBindings<R>).key ? (found = static_cast<int>(I), true) : false) || ...);
    if (found != kNoField) return found;
    const bool folded = (EqualsIgnoringCase(key, std::get<I>(kBindings<R>).key) || ...);
    return folded ? kOnlyIgnoringCase : kNoField;
  }

  template <class R, std::size_t... I>
  bool decodeField(std::size_t field, R& out, std::index_sequence<I...>) {
    bool ok = false;
    (void)((I == field ? (ok = value(out.*(std::get<I>(kBindings<R>).member)), true) : false) || ...);
    return ok;
  }

  template <class T>
  bool value(T& out) {
    if (at('n')) return literal("null");  // null keeps what the field had
    if constexpr (std::is_same_v<T, std::string>) {
      return at('"') && text(out);
    } else if constexpr (std::is_same_v<T, bool>) {
      if (literal("true")) {
        out = true;
        return true;
      }
      if (literal("false")) {
        out = false;
        return true;
      }
      return false;
    } else if constexpr (std::is_integral_v<T>) {
      Number num;
      if (!number(num) || !num.integer || !num.fits) return false;
      if (num.negative) {
        const auto s = static_cast<std::int64_t>(0 - num.magnitude);
        if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return false;
        out = static_cast<T>(s);
      } else {
        if (num.magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
        out = static_cast<T>(num.magnitude);
      }
      return true;
    } else if constexpr (std::is_same_v<T, double>) {
      Number num;
      if (!number(num)) return false;
      if (num.integer && num.fits) {
        // As the parser keeps an integer (signed when negative, else unsigned) and get<double> converts it.
        out = num.negative ? static_cast<double>(static_cast<std::int64_t>(0 - num.magnitude))
                           : static_cast<double>(num.magnitude);
        return true;
      }
      double d = 0;
      if (!toDouble(num, d)) return false;
      out = d;
      return true;
    } else if constexpr (IsVector<T>::value) {
      if (!at('[')) return false;
      if (++depth_ > kDeepest) return false;
      ++p_;
      T items;
      blanks();
      if (at(']')) {
        ++p_;
      } else {
        for (;;) {
          if (!value(items.emplace_back())) return false;
          blanks();
          if (at(',')) {
            ++p_;
            blanks();
            continue;
          }
          if (!at(']')) return false;
          ++p_;
          break;
        }
      }
      --depth_;
      out = std::move(items);
      return true;
    } else {
      return at('{') && record(out);
    }
  }

  // Any value, only checked.
  bool skip() {
    if (p_ == end_) return false;
    switch (*p_) {
      case '"': {
        std::string_view ignored;
        return keyText(ignored);
      }
      case '{':
      case '[': {
        const char close = *p_ == '{' ? '}' : ']';
        const bool object = close == '}';
        if (++depth_ > kDeepest) return false;
        ++p_;
        blanks();
        if (at(close)) {
          ++p_;
          --depth_;
          return true;
        }
        for (;;) {
          if (object) {
            std::string_view key;
            if (!at('"') || !keyText(key)) return false;
            blanks();
            if (!at(':')) return false;
            ++p_;
            blanks();
          }
          if (!skip()) return false;
          blanks();
          if (at(',')) {
            ++p_;
            blanks();
            continue;
          }
          if (!at(close)) return false;
          ++p_;
          --depth_;
          return true;
        }
      }
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default: {
        // The library reads every number of an answer, kept or not, and refuses one past a double.
        Number num;
        return number(num) && withinDouble(num);
      }
    }
  }

  struct Number {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool negative = false;
    bool integer = true;  // no fraction, no exponent
    bool fits = true;     // an integer whose magnitude fits 64 bits (and 2^63 when negative)
    std::uint64_t magnitude = 0;
  };

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // A number that is no 64-bit integer as a double, only when it is a finite one the conversion is
  // sure of (past a double or under its range, the library decides).
  static bool toDouble(const Number& num, double& out) {
    const auto [end, ec] = std::from_chars(num.begin, num.end, out);
    return ec == std::errc() && end == num.end && std::isfinite(out);
  }
  static bool withinDouble(const Number& num) {
    double ignored = 0;
    return (num.integer && num.fits) || toDouble(num, ignored);
  }

  // The JSON number grammar exactly.
  bool number(Number& num) {
    num.begin = p_;
    if (at('-')) {
      num.negative = true;
      ++p_;
    }
    if (p_ == end_ || !digit(*p_)) return false;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && digit(*p_)) {
        const auto d = static_cast<std::uint64_t>(*p_ - '0');
        if (num.magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) num.fits = false;
        if (num.fits) num.magnitude = num.magnitude * 10 + d;
        ++p_;
      }
    }
    if (at('.')) {
      num.integer = false;
      ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    if (at('e') || at('E')) {
      num.integer = false;
      ++p_;
      if (at('+') || at('-')) ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    if (num.negative && num.magnitude > std::uint64_t{1} << 63) num.fits = false;
    num.end = p_;
    return true;
  }

  // A string literal at p_ as a view: of the body when it holds no escape, else of the reader's own
  // buffer (good until the next text).
  bool keyText(std::string_view& out) {
    const char* const from = ++p_;
    if (!plainRun()) return false;
    if (at('"')) {
      out = std::string_view(from, static_cast<std::size_t>(p_ - from));
      ++p_;
      return true;
    }
    scratch_.assign(from, static_cast<std::size_t>(p_ - from));
    if (!rest(scratch_)) return false;
    out = scratch_;
    return true;
  }

  bool text(std::string& out) {
    const char* const from = ++p_;
    if (!plainRun()) return false;
    out.assign(from, static_cast<std::size_t>(p_ - from));
    if (at('"')) {
      ++p_;
      return true;
    }
    return rest(out);
  }

  // Skips the bytes of a string literal that stand for themselves (valid UTF-8, no control byte):
  // stops at the closing quote or a backslash (false for anything else).
  bool plainRun() {
    for (;;) {
      while (p_ != end_) {
        const auto c = static_cast<unsigned char>(*p_);
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
        ++p_;
      }
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\') return true;
      if (c < 0x80 || !multibyte()) return false;
    }
  }

  // One UTF-8 sequence of two to four bytes at p_, as strict as the parser.
  bool multibyte() {
    const auto* u = reinterpret_cast<const unsigned char*>(p_);
    const std::size_t left = static_cast<std::size_t>(end_ - p_);
    auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
      return i < left && u[i] >= lo && u[i] <= hi;
    };
    std::size_t len = 0;
    if (u[0] >= 0xC2 && u[0] <= 0xDF) {
      len = cont(1) ? 2 : 0;
    } else if (u[0] == 0xE0) {
      len = cont(1, 0xA0) && cont(2) ? 3 : 0;
    } else if ((u[0] >= 0xE1 && u[0] <= 0xEC) || u[0] == 0xEE || u[0] == 0xEF) {
      len = cont(1) && cont(2) ? 3 : 0;
    } else if (u[0] == 0xED) {
      len = cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    } else if (u[0] == 0xF0) {
      len = cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    } else if (u[0] >= 0xF1 && u[0] <= 0xF3) {
      len = cont(1) && cont(2) && cont(3) ? 4 : 0;
    } else if (u[0] == 0xF4) {
      len = cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    }
    p_ += len;
    return len != 0;
  }

  // The rest of a string literal from a backslash at p_, appended to `out`, through its closing quote.
  bool rest(std::string& out) {
    while (!at('"')) {
      if (at('\\')) {
        if (!escape(out)) return false;
      }
      const char* const from = p_;
      if (!plainRun()) return false;
      out.append(from, static_cast<std::size_t>(p_ - from));
    }
    ++p_;
    return true;
  }

  bool hex4(std::uint32_t& v) {
    if (end_ - p_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  bool escape(std::string& out) {
    ++p_;  // '\\'
    if (p_ == end_) return false;
    const char c = *p_++;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    std::uint32_t cp = 0;
    if (!hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      std::uint32_t low = 0;
      if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return true;
  }

  const char* p_;
  const char* end_;
  std::size_t depth_ = 0;
  std::string scratch_;
};

}  // namespace direct

// Whether DecodeDirect can read records of type R.
template <class R>
inline constexpr bool kDirectlyDecodable = direct::Supported<R>();

// Fills `out` (a fresh record) from `body` when the body is an ordinary one, as Decode would; false
// when the body is left to Decode (`out` is then to be dropped).
template <Record R>
requires kDirectlyDecodable<R>
bool DecodeDirect(std::string_view body, R& out) { return direct::Reader(body).top(out); }

}  // namespace platform::json
