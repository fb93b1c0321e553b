// Media types chosen by a file name's extension: one table for mail attachments and for the files
// the HTTP server serves. The two differ in a few rows (a served page says its character set, and
// browsers expect the served forms), so each row says which use it is for.
#pragma once

#include <string_view>

namespace platform {

enum class MediaUse : unsigned {
  kAttachment = 1,
  kServedFile = 2,
};

// The media type for `file_name`'s extension (case-insensitive) in `use`, or
// "application/octet-stream".
std::string_view MediaTypeOf(std::string_view file_name, MediaUse use = MediaUse::kAttachment);

}  // namespace platform
