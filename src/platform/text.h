// Natural text forms of values and the printf-style filling (%s, %d, %v) used by the logs.
#pragma once

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/error.h"

namespace platform {

inline std::string ToText(std::string_view s) { return std::string(s); }
inline std::string ToText(const std::string& s) { return s; }
inline std::string ToText(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string ToText(const Error& e) { return e.text(); }
inline std::string ToText(bool b) { return b ? "true" : "false"; }
inline std::string ToText(char c) { return std::to_string(static_cast<int>(c)); }

template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>)
std::string ToText(T v) {
  return std::to_string(v);
}

// Shortest text that reads back as the same value: 12.5, 3, 1e+21.
template <std::floating_point T>
std::string ToText(T v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return std::to_string(v);
  std::string s(buf, end);
  // Exponents carry a sign and at least two digits: 1e+21, 1e-07.
  if (auto e = s.find('e'); e != std::string::npos) {
    std::string mant = s.substr(0, e), exp = s.substr(e + 1);
    char sign = '+';
    if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) {
      sign = exp[0];
      exp.erase(0, 1);
    }
    if (exp.size() < 2) exp.insert(0, "0");
    s = mant + "e" + sign + exp;
  }
  return s;
}

// Fills %s, %d and %v from `args` in order; "%%" is a percent sign. A verb without an argument
// becomes "%!v(MISSING)"; unused arguments are appended as "%!(EXTRA v, ...)".
std::string FillFormat(std::string_view format, const std::vector<std::string>& args);

template <class... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  return FillFormat(format, std::vector<std::string>{ToText(args)...});
}

// One console line on standard output: the values separated by one blank, written in one write.
void WriteConsoleLine(const std::string& line);

template <class... Args>
void ConsoleLine(const Args&... values) {
  std::string line;
  bool first = true;
  ((line += (first ? "" : " "), line += ToText(values), first = false), ...);
  WriteConsoleLine(line);
}

}  // namespace platform
