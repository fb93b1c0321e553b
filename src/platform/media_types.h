// Media types of attachments, chosen by the file name's extension.
#pragma once

#include <string_view>

namespace platform {

// The media type for `file_name`'s extension (case-insensitive), or "application/octet-stream".
std::string_view MediaTypeOf(std::string_view file_name);

}  // namespace platform
