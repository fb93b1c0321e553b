// MD5 digest (RFC 1321) over the crypto library, as 32 lowercase hexadecimal characters.
#pragma once

#include <string>
#include <string_view>

namespace platform::crypto {

// Digests the bytes unchanged. Returns "" only if the crypto library refuses MD5 altogether.
std::string MD5(std::string_view data);

}  // namespace platform::crypto
