// The INI-style configuration file: top-level keys, [section]s, `key = value` lines, comments starting
// with '#' or ';', optional double quotes around a value. Keys match without regard to letter case;
// section names are held in lower case, so a lookup with capitals finds nothing.
// Read-only after loading; safe to read from any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform::config {

class IniFile {
 public:
  using Section = std::map<std::string, std::string>;  // lower-case key -> value

  static Result<IniFile> Parse(std::string_view text);
  static Result<IniFile> Load(const std::string& path);

  // The value of `key` in `section` ("" is the top level); the empty text when missing.
  std::string Get(std::string_view section, std::string_view key) const;
  bool HasSection(std::string_view section) const;
  // The whole section; the error text is "not exist section" when there is none of that name.
  Result<Section> GetSection(std::string_view section) const;

 private:
  std::map<std::string, Section, std::less<>> sections_;
};

}  // namespace platform::config
