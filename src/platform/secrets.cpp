#include "platform/secrets.h"

#include "platform/no_destructor.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace platform::secrets {
namespace {

constexpr std::size_t kShortest = 4;

struct Registry {
  std::shared_mutex mu;             // guards values
  std::vector<std::string> values;  // longest first, no duplicates
};

Registry& registry() {
  static platform::NoDestructor<Registry> r;  // threads may still write while the process exits
  return *r;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

std::string percentEncoded(std::string_view value, const char* hex, std::string_view blank) {
  std::string out;
  for (unsigned char c : value) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += blank;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0f];
    }
  }
  return out;
}

void insertValue(std::vector<std::string>& values, std::string form) {
  if (form.size() < kShortest || std::find(values.begin(), values.end(), form) != values.end()) return;
  values.push_back(std::move(form));
}

}  // namespace

void Add(std::string_view value) {
  if (value.size() < kShortest) return;
  auto& r = registry();
  std::unique_lock lock(r.mu);
  insertValue(r.values, std::string(value));
  for (const char* hex : {"0123456789ABCDEF", "0123456789abcdef"}) {
    for (std::string_view blank : {"+", "%20"}) insertValue(r.values, percentEncoded(value, hex, blank));
  }
  std::stable_sort(r.values.begin(), r.values.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string Scrub(std::string_view text) {
  auto& r = registry();
  std::shared_lock lock(r.mu);
  std::string out(text);
  for (const auto& value : r.values) {
    for (std::size_t at = out.find(value); at != std::string::npos; at = out.find(value, at + kMask.size())) {
      out.replace(at, value.size(), kMask);
    }
  }
  return out;
}

void ClearForTest() {
  auto& r = registry();
  std::unique_lock lock(r.mu);
  r.values.clear();
}

}  // namespace platform::secrets
