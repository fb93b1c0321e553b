/*
 * Looks up a file name's media type in a fixed table by its lower-cased last extension, with one
 * generic binary type as the answer for everything else.
 */
#include "platform/media_types.h"

#include <array>
#include <string>
#include <utility>

#include "platform/text.h"

namespace platform {
namespace {

// Keys carry the leading dot and are in lower case, because the lookup compares them exactly with
// an extension that has both.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {".xls", "application/vnd.ms-excel"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".doc", "application/msword"},
    {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {".pdf", "application/pdf"},
    {".zip", "application/zip"},
    {".json", "application/json"},
    {".xml", "text/xml; charset=utf-8"},
    {".csv", "text/csv; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".svg", "image/svg+xml"},
}};

}  // namespace

std::string_view MediaTypeOf(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // The dot stays in the key, and only the last extension counts: "Report.tar.ZIP" gives ".zip",
  // while a name ending in a dot gives "." and matches nothing.
  const std::string ext = AsciiLower(file_name.substr(dot));
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace platform
