// The crypto facility: MD5 against the test suite of RFC 1321, SHA-256 and MD5 given in pieces,
// and CRC-32C by instruction and by tables.
#include "platform/crypto/md5.h"

#include <gtest/gtest.h>

#include <random>

#include "base/crc32c.h"
#include "platform/crypto/crc32c.h"
#include "platform/crypto/digest.h"

namespace {

// Each case hashes the whole input in one call and compares lowercase hex. The last input is built
// with an explicit length, so the NUL in its middle is hashed instead of ending the string.
TEST(Md5Test, MatchesTheReferenceDigests) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},  // every byte counts
  };
  for (const Case& c : cases) EXPECT_EQ(platform::crypto::md5_hex(c.input), c.digest) << c.input;
}

// SHA-256 given in pieces (FIPS 180-2's examples), and MD5 the same way.
TEST(StreamingDigestTest, PiecesGiveTheDigestOfTheWhole) {
  using platform::crypto::DigestAlgorithm;
  using platform::crypto::StreamingDigest;
  struct Case {
    DigestAlgorithm algorithm;
    std::string input;
    const char* digest;
  };
  // Example: 1,000,000 bytes in pieces of 4096 gives 244 full pieces and a last one of 576 bytes.
  const std::string million_a(1000000, 'a');
  for (const Case& c : {
           Case{DigestAlgorithm::Sha256, "",
                "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
           Case{DigestAlgorithm::Sha256, "abc",
                "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
           Case{DigestAlgorithm::Sha256, million_a,
                "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
           Case{DigestAlgorithm::Md5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
       }) {
    // Small pieces split each block across several update calls, so the partial block has to carry
    // over between them. With the empty input the loop never calls update, and finish_hex alone
    // must give the empty input's digest.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      StreamingDigest digest(c.algorithm);
      // substr clamps the last piece to what remains. Example: "abc" in pieces of 7 is a single
      // update of 3 bytes.
      for (std::size_t at = 0; at < c.input.size(); at += piece) {
        digest.update(std::string_view(c.input).substr(at, piece));
      }
      EXPECT_EQ(digest.finish_hex(), c.digest) << c.input.size() << " in pieces of " << piece;
    }
  }
}

// The processor's instruction and the tables agree on every length and alignment.
TEST(Crc32cTest, TheInstructionAndTheTablesAgree) {
  // A fixed known answer is checked first, so the two paths cannot pass by agreeing on a wrong
  // result.
  EXPECT_EQ(platform::crypto::crc32c_extend(0, "123456789"), 0xE3069283u);
  // The fixed seed gives the same random bytes on every run.
  std::mt19937 random(5);
  std::string bytes(70000, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  for (std::size_t offset : {0u, 1u, 3u, 5u, 8u}) {
    // The lengths sit just below, at and just above 4, 8 and 16, so the ends of both paths are
    // compared. The largest span, offset 8 plus 65536, is 65544 bytes and stays inside the 70000,
    // so substr never clamps.
    for (std::size_t length : {0u, 1u, 3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 4096u, 65536u}) {
      const std::string_view piece = std::string_view(bytes).substr(offset, length);
      EXPECT_EQ(platform::crypto::crc32c_extend(0x1234567u, piece),
                base::crc32c_extend(0x1234567u, piece))
          << offset << "+" << length;
    }
  }
}

}  // namespace
