// The one error value of the service: empty means success; otherwise it carries "the error text".
// The text may quote a peer or a secret: it is filtered by whatever writes it, never here.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace platform {

class [[nodiscard]] Error {
 public:
  Error() = default;
  // The text as made: most errors are never written, and every writer scrubs what it writes.
  explicit Error(std::string text) : text_(std::move(text)), set_(true) {}

  explicit operator bool() const { return set_; }
  bool ok() const { return !set_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  bool set_ = false;
};

// A value returned beside its error; `value` is meaningful only when `err` is empty.
template <class T>
struct [[nodiscard]] Result {
  T value{};
  Error err;
};

}  // namespace platform
