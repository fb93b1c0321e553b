/*
 * Maps decoded URL paths onto a folder on disk and renders directories as HTML. BelowMount strips
 * the mount's prefix, ResolveInFolder turns the remainder into a canonical path, and
 * DirectoryListing writes links under the same URL path. The last two share canonicalInside, which
 * judges an entry by where it really leads.
 */
#include "platform/httpserver/static_folder.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/text/text.h"

namespace platform::httpserver {
namespace fs = std::filesystem;

namespace {

// Whether `p` is `root` or lies below it; both canonical.
bool inside(const fs::path& root, const fs::path& p) {
  // Compared name by name, not as text: with root /srv/www, /srv/www2 differs at the second name
  // and is out, while /srv/www/a uses up the whole root and is in.
  const auto [root_end, p_it] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return root_end == root.end();
}

std::optional<fs::path> canonicalInside(const fs::path& root, const fs::path& p) {
  std::error_code ec;
  // Fails for a path that does not exist, so a missing file and one outside the folder look the
  // same to the caller.
  const fs::path real = fs::canonical(p, ec);
  if (ec || !inside(root, real)) return std::nullopt;
  return real;
}

std::string encodeUrlSegment(std::string_view s) { return PercentEncode(s, "-_.~"); }

}  // namespace

std::optional<std::string_view> BelowMount(std::string_view url_path, std::string_view path) {
  if (path.substr(0, url_path.size()) != url_path) return std::nullopt;
  const std::string_view rest = path.substr(url_path.size());
  if (!rest.empty() && rest[0] != '/') return std::nullopt;
  return rest;
}

std::optional<fs::path> ResolveInFolder(const fs::path& folder, std::string_view relative) {
  if (relative.find('\0') != std::string_view::npos) return std::nullopt;
  if (!relative.empty() && relative[0] != '/') return std::nullopt;
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  // ".." is refused outright rather than resolved, so no path text can climb out before the check.
  fs::path target = root;
  // "/a//./b" splits into "", "a", "", "." and "b", giving root/a/b. No segment holds a slash,
  // which matters because appending an absolute path would replace the root.
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view segment = relative.substr(start, end - start);
    if (segment == "..") return std::nullopt;
    if (!segment.empty() && segment != ".") target /= std::string(segment);
    start = end + 1;
  }
  // Symlinks are followed, and the place they lead to must still be inside the folder.
  return canonicalInside(root, target);
}

std::string DirectoryListing(const fs::path& folder, const fs::path& dir, std::string_view url_path) {
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  std::vector<std::pair<std::string, bool>> entries;  // name, is a directory
  // A directory that cannot be opened gives the end iterator, hence a page with an empty list.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const auto real = canonicalInside(root, entry.path());
    // Also drops symlinks whose target is missing.
    if (!real) continue;
    entries.emplace_back(entry.path().filename().string(), fs::is_directory(*real, ec));
  }
  std::sort(entries.begin(), entries.end());
  std::string base(url_path);
  // Links are base plus name, so "/files" and "/files/" both lead to "/files/a".
  if (base.empty() || base.back() != '/') base += '/';
  std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + EscapeHtml(base) +
                     "</title></head><body>\n<h1>" + EscapeHtml(base) + "</h1>\n<ul>\n";
  for (const auto& [name, is_dir] : entries) {
    const std::string shown = name + (is_dir ? "/" : "");
    html += "<li><a href=\"" + EscapeHtml(base + encodeUrlSegment(name) + (is_dir ? "/" : "")) + "\">" +
            EscapeHtml(shown) + "</a></li>\n";
  }
  html += "</ul>\n</body></html>\n";
  return html;
}

}  // namespace platform::httpserver
