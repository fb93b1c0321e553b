// The one error value of the service: empty means success; otherwise it carries "the error text".
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/secrets.h"

namespace platform {

class [[nodiscard]] Error {
 public:
  Error() = default;
  // Error texts reach logs, consoles and mails: a registered secret never survives into one.
  explicit Error(std::string text) : text_(secrets::Scrub(text)), set_(true) {}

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
