// SHA-256 and MD5 digests of data given in pieces (a whole file read in chunks), through the
// system's crypto library.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace platform::crypto {

enum class DigestAlgorithm { Md5, Sha256 };

class StreamingDigest {
 public:
  explicit StreamingDigest(DigestAlgorithm algorithm);
  ~StreamingDigest();
  StreamingDigest(const StreamingDigest&) = delete;
  StreamingDigest& operator=(const StreamingDigest&) = delete;

  void update(std::string_view bytes);
  // The digest of everything given, as lower-case hexadecimal digits; "" when it could not be
  // computed. Ends the digest: call once.
  std::string finish_hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform::crypto
