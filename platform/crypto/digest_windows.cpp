/*
 * Implements StreamingDigest on Windows CNG. The constructor opens a SHA-256 or MD5 provider,
 * reads its digest length into size and creates a hash object; update feeds the data in chunks;
 * finish_hex finishes into a fixed buffer and renders hex. A failure at any step sets failed,
 * which turns later calls into no-ops or an empty result.
 */
#include "platform/crypto/digest.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "base/hex_digits.h"

namespace platform::crypto {

struct StreamingDigest::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ULONG size = 0;
  bool failed = false;
};

StreamingDigest::StreamingDigest(DigestAlgorithm algorithm) : state_(std::make_unique<State>()) {
  const wchar_t* name =
      algorithm == DigestAlgorithm::Sha256 ? BCRYPT_SHA256_ALGORITHM : BCRYPT_MD5_ALGORITHM;
  ULONG got = 0;
  // The calls run left to right and stop at the first nonzero status, so handles never reached
  // stay null and the destructor skips them.
  state_->failed =
      ::BCryptOpenAlgorithmProvider(&state_->algorithm, name, nullptr, 0) != 0 ||
      ::BCryptGetProperty(state_->algorithm, BCRYPT_HASH_LENGTH,
                          reinterpret_cast<PUCHAR>(&state_->size), sizeof state_->size, &got, 0) != 0 ||
      ::BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0) != 0;
}

StreamingDigest::~StreamingDigest() {
  if (state_->hash) ::BCryptDestroyHash(state_->hash);
  if (state_->algorithm) ::BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

// BCryptHashData takes at most 4 GiB at a time.
void StreamingDigest::update(std::string_view bytes) {
  while (!state_->failed && !bytes.empty()) {
    // Chunks are 1 GiB, well below the ULONG limit, so a 3 GiB view is hashed in three calls.
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
    state_->failed = ::BCryptHashData(state_->hash,
                                      reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                      chunk, 0) != 0;
    bytes.remove_prefix(chunk);
  }
}

std::string StreamingDigest::finish_hex() {
  // 64 bytes holds SHA-256's 32 and MD5's 16. A larger reported size gives an empty result.
  unsigned char digest[64];
  if (state_->failed || state_->size > sizeof digest ||
      ::BCryptFinishHash(state_->hash, digest, state_->size, 0) != 0) {
    return {};
  }
  state_->failed = true;  // finished: no further use
  return base::lower_hex({digest, state_->size});
}

}  // namespace platform::crypto
