/*
 * Hashes one whole buffer with MD5 through a single StreamingDigest, and returns its hex or empty.
 */
#include "platform/crypto/md5.h"

#include "platform/crypto/digest.h"

namespace platform::crypto {

std::string md5_hex(std::string_view bytes) {
  StreamingDigest digest(DigestAlgorithm::Md5);
  digest.update(bytes);
  return digest.finish_hex();
}

}  // namespace platform::crypto
