/*
 * Wraps an OpenSSL EVP digest context: the constructor picks SHA-256 or MD5 and starts the
 * context, update feeds it, and finish_hex ends it and spells the result in hex. A failed step
 * sets the failed flag, after which update does nothing and finish_hex returns empty.
 */
#include "platform/crypto/digest.h"

#include <openssl/evp.h>

#include "base/hex_digits.h"

namespace platform::crypto {

struct StreamingDigest::State {
  EVP_MD_CTX* context = nullptr;
  bool failed = false;
};

StreamingDigest::StreamingDigest(DigestAlgorithm algorithm) : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  const EVP_MD* md = algorithm == DigestAlgorithm::Sha256 ? EVP_sha256() : EVP_md5();
  state_->failed =
      !state_->context || EVP_DigestInit_ex(state_->context, md, nullptr) != 1;
}

StreamingDigest::~StreamingDigest() { EVP_MD_CTX_free(state_->context); }

void StreamingDigest::update(std::string_view bytes) {
  if (state_->failed || bytes.empty()) return;
  state_->failed = EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1;
}

std::string StreamingDigest::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (state_->failed || EVP_DigestFinal_ex(state_->context, digest, &digest_size) != 1) return {};
  state_->failed = true;  // finished: no further use
  std::string hex;
  for (unsigned int i = 0; i < digest_size; ++i) {
    // The high nibble comes first, so the byte 0xA7 becomes "a7".
    hex += base::kLowerHexDigits[digest[i] >> 4];
    hex += base::kLowerHexDigits[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace platform::crypto
