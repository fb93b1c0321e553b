/*
 * Picks a media type by walking a fixed table with the lower-cased end of a file name, from its
 * last dot on. Each row carries a mask of uses, so one extension can have a different type for
 * each use or be known to one use alone. A name without a dot, or one that no row fits, gets the
 * generic binary type.
 */
#include "platform/text/media_types.h"

#include <array>
#include <string>

#include "platform/text/text.h"

namespace platform {
namespace {

constexpr unsigned kAttachment = static_cast<unsigned>(MediaUse::kAttachment);
constexpr unsigned kServed = static_cast<unsigned>(MediaUse::kServedFile);
// Each use is a bit of its own (1 and 2), so this is 3 and passes the mask test for either use. A
// further use needs the next free bit.
constexpr unsigned kBoth = kAttachment | kServed;

struct MediaType {
  std::string_view extension;
  std::string_view type;
  unsigned uses;
};

// The first row with the extension and the use wins.
constexpr std::array kTypes{
    MediaType{".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", kBoth},
    MediaType{".xls", "application/vnd.ms-excel", kBoth},
    MediaType{".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", kBoth},
    MediaType{".doc", "application/msword", kBoth},
    MediaType{".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation", kBoth},
    MediaType{".pdf", "application/pdf", kBoth},
    MediaType{".zip", "application/zip", kBoth},
    MediaType{".json", "application/json", kAttachment},
    MediaType{".json", "application/json; charset=utf-8", kServed},
    MediaType{".map", "application/json; charset=utf-8", kServed},
    MediaType{".xml", "text/xml; charset=utf-8", kAttachment},
    MediaType{".xml", "application/xml; charset=utf-8", kServed},
    MediaType{".csv", "text/csv; charset=utf-8", kBoth},
    MediaType{".txt", "text/plain; charset=utf-8", kBoth},
    MediaType{".htm", "text/html; charset=utf-8", kBoth},
    MediaType{".html", "text/html; charset=utf-8", kBoth},
    MediaType{".css", "text/css; charset=utf-8", kServed},
    MediaType{".js", "application/javascript; charset=utf-8", kServed},
    MediaType{".yaml", "application/yaml; charset=utf-8", kServed},
    MediaType{".yml", "application/yaml; charset=utf-8", kServed},
    MediaType{".png", "image/png", kBoth},
    MediaType{".jpg", "image/jpeg", kBoth},
    MediaType{".jpeg", "image/jpeg", kBoth},
    MediaType{".gif", "image/gif", kBoth},
    MediaType{".svg", "image/svg+xml", kBoth},
    MediaType{".ico", "image/x-icon", kServed},
    MediaType{".woff2", "font/woff2", kServed},
};

}  // namespace

std::string_view MediaTypeOf(std::string_view file_name, MediaUse use) {
  // Only the last dot counts: "a.tar.zip" is looked up as ".zip". The dot stays in the key, as it
  // does in the table.
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const std::string ext = AsciiLower(file_name.substr(dot));
  for (const auto& row : kTypes) {
    // For a served ".json" the first row fails, as 1 & 2 is 0, and the next one answers. An
    // attached ".css" fits no row and falls through.
    if (row.extension == ext && (row.uses & static_cast<unsigned>(use)) != 0) return row.type;
  }
  return "application/octet-stream";
}

}  // namespace platform
