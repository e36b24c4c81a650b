/*
 * Computes a one-shot MD5 through OpenSSL's EVP interface and returns it as lower-case hex, or
 * empty when any step fails.
 */
#include "platform/crypto/md5.h"

#include <openssl/evp.h>

#include <memory>

#include "base/hex_digits.h"

namespace platform::crypto {

std::string md5_hex(std::string_view bytes) {
  // The unique_ptr frees the context on every return, the early empty one included.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &digest_size) != 1) {
    return {};
  }
  return base::lower_hex({digest, digest_size});
}

}  // namespace platform::crypto
