/*
 * Turns INI text into a map of sections, each a map of lower-case keys to values, and answers
 * lookups on it. Load makes sure of a regular file, reads it whole and hands the text to Parse,
 * putting the path before an error. Parse stops at the first malformed line, so a caller gets
 * either the whole file or an error. Keys are lowered both when stored and in Get, section names
 * only when stored.
 */
#include "platform/config/ini_file.h"

#include <cctype>

#include "platform/files/paths.h"
#include "platform/files/read_file.h"
#include "platform/text/text.h"

namespace platform::config {
namespace {

// Blanks are trimmed by hand: values such as "a@x.com; b@y.com" must survive whole, which is why the
// file is not read with a library whose inline comments would cut them.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string unquote(std::string_view v) {
  // Runs after trimming, so blanks inside the quotes survive. A lone quote stays, as the size test
  // keeps one character from counting as both ends.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

}  // namespace

Result<IniFile> IniFile::Parse(std::string_view text) {
  IniFile file;
  file.sections_[""];
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string current;
  int line_no = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_no;
    line = trim(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      // This also rejects a lone "[", so the size minus 2 below cannot wrap around; "[]" passes
      // and leads back to the top level.
      if (line.back() != ']') {
        return {{}, Error("line " + std::to_string(line_no) + ": unclosed section header")};
      }
      current = AsciiLower(trim(line.substr(1, line.size() - 2)));
      file.sections_[current];
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || trim(line.substr(0, eq)).empty()) {
      return {{}, Error("line " + std::to_string(line_no) + ": expected key = value")};
    }
    // Splits at the first "=", so "Url = a=b" stores "a=b" under "url"; a repeated key keeps its
    // last value.
    file.sections_[current][AsciiLower(trim(line.substr(0, eq)))] = unquote(trim(line.substr(eq + 1)));
  }
  return {std::move(file), {}};
}

Result<IniFile> IniFile::Load(const std::string& path) {
  // A directory opens as a stream and then fails on the first read: refuse anything but a file first.
  int look_err = 0;
  if (const FileKind kind = KindOf(path, &look_err); look_err == 0 && kind != FileKind::Regular) {
    return {{}, Error("cannot read " + path + ": not a regular file")};
  }
  const auto content = ReadWholeFile(path);
  if (!content) return {{}, Error("cannot open " + path)};
  auto parsed = Parse(*content);
  if (parsed.err) return {{}, Error(path + ": " + parsed.err.text())};
  return parsed;
}

std::string IniFile::Get(std::string_view section, std::string_view key) const {
  const auto s = sections_.find(section);
  if (s == sections_.end()) return {};
  const auto v = s->second.find(AsciiLower(key));
  return v == s->second.end() ? std::string() : v->second;
}

// The top level has no name and does not count as a section, so GetSection("") is an error while
// Get("", key) works.
bool IniFile::HasSection(std::string_view section) const { return !section.empty() && sections_.count(section) > 0; }

Result<IniFile::Section> IniFile::GetSection(std::string_view section) const {
  if (!HasSection(section)) return {{}, Error("not exist section")};
  return {sections_.find(section)->second, {}};
}

}  // namespace platform::config
