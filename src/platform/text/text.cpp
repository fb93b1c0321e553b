/*
 * Turns values into text and fills log formats, working byte by byte without the locale.
 * Floating-point numbers are first written in exponent form, and the exponent found there decides
 * whether plain decimals are shown instead. The case-insensitive helpers share one ASCII-only
 * letter mapping, so bytes of UTF-8 sequences pass through unchanged.
 */
#include "platform/text/text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace platform {
namespace {

// A template so that a float keeps its own shortest digits: 0.1f gives "0.1", where widening it to
// double first would give "0.10000000149011612".
template <class T>
std::string floatText(T v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[64];
  // Shortest round-trip digits in exponent form first; the decimal exponent picks the form shown.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (ec != std::errc()) return std::to_string(v);
  const std::string sci(buf, end);
  const int exponent = std::atoi(sci.c_str() + sci.find('e') + 1);
  // 123456 is "1.23456e+05" here, so exponent 5 selects "123456"; a million has exponent 6 and
  // stays "1e+06". 0.0001 has exponent -4 and is still written out.
  if (v == 0 || (exponent >= -4 && exponent < 6)) {
    auto [fixed_end, fixed_ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (fixed_ec == std::errc()) return std::string(buf, fixed_end);
  }
  return sci;  // already "1e+06", "1.5e-07", "1e+100"
}

}  // namespace

std::string FloatText(double v) { return floatText(v); }
std::string FloatText(float v) { return floatText(v); }

namespace {
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string_view TrimBlanks(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // A non-blank character exists at this point, so the search from the end cannot fail.
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

std::string EscapeHtml(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string FillFormat(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(format.size() + 32);
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    // A percent sign that ends the format has no verb after it and is copied as it stands.
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    // The one character after the sign is the verb, whichever it is; the arguments are already
    // text, so it does not affect their form.
    const char verb = format[++i];
    if (verb == '%') {
      out += '%';
    } else if (next < args.size()) {
      out += args[next++];
    } else {
      out += "%!";
      out += verb;
      out += "(MISSING)";
    }
  }
  // "%s" filled with a, b and c gives "a%!(EXTRA b, c)".
  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (size_t i = next; i < args.size(); ++i) {
      if (i > next) out += ", ";
      out += args[i];
    }
    out += ")";
  }
  return out;
}

}  // namespace platform
