/*
 * Computes a one-shot MD5 through Windows CNG. It opens the provider, creates a hash, feeds the
 * bytes in 1 GiB chunks and finishes into a 16-byte buffer. It releases both handles before
 * returning hex or empty.
 */
#include "platform/crypto/md5.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "base/hex_digits.h"

namespace platform::crypto {

std::string md5_hex(std::string_view bytes) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0) != 0) return {};
  unsigned char digest[16];
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = ::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
  // BCryptHashData takes at most 4 GiB at a time.
  for (std::string_view rest = bytes; ok && !rest.empty();) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(rest.size(), 1u << 30));
    ok = ::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(rest.data())), chunk,
                          0) == 0;
    rest.remove_prefix(chunk);
  }
  // Cleanup runs before the ok check, so the hash and the provider are released on failure too.
  ok = ok && ::BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
  if (hash) ::BCryptDestroyHash(hash);
  ::BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) return {};
  return base::lower_hex({digest, sizeof digest});
}

}  // namespace platform::crypto
