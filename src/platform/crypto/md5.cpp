/*
 * Hashes the whole input in one OpenSSL call and hex-encodes only the `len` bytes that call
 * reports as written.
 */
#include "platform/crypto/md5.h"

#include <openssl/evp.h>

#include "platform/text/encoding.h"

namespace platform::crypto {

std::string MD5(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr) != 1) return {};
  return HexEncode(std::string_view(reinterpret_cast<const char*>(digest), len));
}

}  // namespace platform::crypto
