// MD5 under the system's own name, for the provider's request signatures.
#pragma once

#include "platform/crypto/md5.h"

namespace utils {

using platform::crypto::MD5;

}  // namespace utils
