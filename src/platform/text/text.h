// Natural text forms of values and the printf-style filling (%s, %d, %v) used by the logs.
#pragma once

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/error.h"
#include "platform/text/encoding.h"

namespace platform {

inline std::string ToText(std::string_view s) { return std::string(s); }
inline std::string ToText(const std::string& s) { return s; }
inline std::string ToText(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string ToText(const Error& e) { return e.text(); }
inline std::string ToText(bool b) { return b ? "true" : "false"; }
inline std::string ToText(char c) { return std::to_string(static_cast<int>(c)); }

template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) std::string ToText(T v) { return std::to_string(v); }

// The shortest text that reads back as the same value, with an exponent from a million upward and
// below one ten-thousandth: 12.5, 3, 123456, 0.0001, 1.234567e+06, 1e-05, NaN, +Inf.
std::string FloatText(double v);
std::string FloatText(float v);

template <std::floating_point T>
std::string ToText(T v) {
  if constexpr (std::same_as<T, float>) {
    return FloatText(v);
  } else {
    return FloatText(static_cast<double>(v));
  }
}

// `s` without the blanks and tabs around it.
std::string_view TrimBlanks(std::string_view s);

// ASCII letter case only, whatever the locale: for keys, names and file extensions.
std::string AsciiLower(std::string_view s);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// `s` safe as HTML text or attribute value: & < > " ' written as entities.
std::string EscapeHtml(std::string_view s);

// Fills %s, %d and %v from `args` in order; "%%" is a percent sign. A verb without an argument
// becomes "%!v(MISSING)"; unused arguments are appended as "%!(EXTRA v, ...)".
std::string FillFormat(std::string_view format, const std::vector<std::string>& args);

template <class... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  return FillFormat(format, std::vector<std::string>{ToText(args)...});
}

}  // namespace platform
