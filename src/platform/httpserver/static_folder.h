// Resolving a request path inside a static folder, and the HTML listing of a directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::httpserver {

// The part of the decoded request path `path` below the mount point `url_path` ("" or "/..."), or
// nullopt when the path lies elsewhere ("/swaggerx" is not below "/swagger").
std::optional<std::string_view> BelowMount(std::string_view url_path, std::string_view path);

// The file or directory that `relative` (the decoded URL path below the mount point, "" or "/...")
// names inside `folder`, after following symlinks; nullopt when it does not exist or lies outside.
std::optional<std::filesystem::path> ResolveInFolder(const std::filesystem::path& folder, std::string_view relative);

// An HTML page listing `dir`, whose URL path is `url_path`; entries that resolve outside `folder`
// are left out.
std::string DirectoryListing(const std::filesystem::path& folder, const std::filesystem::path& dir,
                             std::string_view url_path);

}  // namespace platform::httpserver
