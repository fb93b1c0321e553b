// MD5 digest (RFC 1321) as 32 lowercase hexadecimal characters, for the provider's request signatures.
#pragma once

#include <string>
#include <string_view>

namespace utils {

// Digests the bytes unchanged. Returns "" only if the crypto library refuses MD5 altogether.
std::string MD5(std::string_view data);

}  // namespace utils
