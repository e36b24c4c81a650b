// A digest of the whole file that a server announces with its answer, kept for the run (and in
// the resume file) as "sha-256:<64 hex digits>" or "md5:<32 hex digits>".
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/crypto/digest.h"

namespace engine {

// The digest of the file that an answer's header block announces: Repr-Digest (RFC 9530) or
// Digest (RFC 3230) with sha-256 or md5, SHA-256 preferred; or Content-MD5 when the answer's
// body is the whole file (Content-MD5 describes the body, so a part's says nothing about the
// file). "" when none is announced or its value is malformed.
std::string announced_digest(std::string_view headers, bool body_is_whole_file);

struct KeptDigest {
  platform::crypto::DigestAlgorithm algorithm;
  std::string hex;  // lower case
};
// The kept form read back; nothing for "" or anything malformed.
std::optional<KeptDigest> parse_kept_digest(std::string_view text);

}  // namespace engine
