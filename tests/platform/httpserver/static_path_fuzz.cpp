// libFuzzer target for the static folder's path handling: whatever decoded request path comes in,
// what it resolves to lies inside the folder, and a directory's listing offers nothing outside it.
// Build through CMake (ORVANE_BUILD_FUZZERS) or by hand from the source root, against the core
// library of a build:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     tests/platform/httpserver/static_path_fuzz.cpp build/liborvane_core.a -o /tmp/static_path_fuzz
//   /tmp/static_path_fuzz -max_len=256 /tmp/static-corpus tests/platform/httpserver/static_path_fuzz_seeds
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/httpserver/static_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSecretName = "outside-secret.txt";

// <tmp>/outside-secret.txt beside <tmp>/swagger, whose symlinks lead inside and out.
struct Tree {
  Tree() {
    char pattern[] = "/tmp/orvane-static-fuzz-XXXXXX";
    root = fs::path(mkdtemp(pattern));
    folder = root / "swagger";
    fs::create_directories(folder / "sub" / "deep");
    std::ofstream(root / kSecretName) << "SECRET";
    std::ofstream(folder / "index.html") << "<html></html>";
    std::ofstream(folder / "sub" / "api.json") << "{}";
    fs::create_symlink(root / kSecretName, folder / "out");
    fs::create_symlink("..", folder / "up");
    fs::create_symlink("/", folder / "sub" / "top");
    fs::create_symlink("../index.html", folder / "sub" / "inside");
    canonical = fs::canonical(folder);
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root, folder, canonical;
};

bool Inside(const fs::path& root, const fs::path& p) {
  const std::string r = root.string(), s = p.string();
  return s == r || (s.size() > r.size() && s.compare(0, r.size(), r) == 0 && s[r.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Tree tree;
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto relative = platform::httpserver::BelowMount("/swagger", path);
  if (!relative) return 0;
  if (!relative->empty() && (*relative)[0] != '/') __builtin_trap();
  const auto target = platform::httpserver::ResolveInFolder(tree.folder, *relative);
  if (!target) return 0;
  if (!Inside(tree.canonical, *target)) __builtin_trap();
  std::error_code ec;
  if (fs::is_directory(*target, ec)) {
    const std::string listing = platform::httpserver::DirectoryListing(tree.folder, *target, path);
    if (listing.find(kSecretName) != std::string::npos) __builtin_trap();
    if (listing.find("\"/swagger/out\"") != std::string::npos) __builtin_trap();
  }
  return 0;
}
