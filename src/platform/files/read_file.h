// Reading a small file whole (settings, zone files, static pages).
#pragma once

#include <optional>
#include <string>

namespace platform {

// The file's bytes, or nullopt when it cannot be opened or read (a folder, say).
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace platform
