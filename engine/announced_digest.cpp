/*
 * Finds a whole-file digest among an answer's headers and turns it into the kept text form, and
 * reads that form back. announced_digest tries Repr-Digest, then Digest, and within each sha-256
 * before md5, returning the first value that decodes to the right number of bytes; only when none
 * does and the body is the whole file does it fall back to Content-MD5. parse_kept_digest checks
 * name, colon and exact length and brings the hex digits to lower case.
 */
#include "engine/announced_digest.h"

#include <array>

#include "base/base64.h"
#include "base/hex_digits.h"
#include "engine/range_request.h"
#include "base/ascii_case.h"

namespace engine {

namespace {

using platform::crypto::DigestAlgorithm;

struct Algorithm {
  std::string_view name;  // as the headers and the kept form name it
  DigestAlgorithm algorithm;
  // The digest's length in bytes: checks the decoded value and sets the kept form's length.
  std::size_t bytes;
};
// In order of preference.
constexpr std::array<Algorithm, 2> kAlgorithms = {
    Algorithm{"sha-256", DigestAlgorithm::Sha256, 32}, Algorithm{"md5", DigestAlgorithm::Md5, 16}};

// Trims only spaces and tabs.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "sha-256:<hex>" of a base64 value, or "" when it is not a digest of that algorithm's length.
std::string kept_form(const Algorithm& algorithm, std::string_view base64) {
  const std::optional<std::string> raw = base::base64_decode(trimmed(base64));
  // A value of the wrong length, say 20 bytes under sha-256, gives "", so the caller goes on to
  // the next algorithm.
  if (!raw || raw->size() != algorithm.bytes) return "";
  std::string text(algorithm.name);
  text += ':';
  for (unsigned char byte : *raw) {
    // High nibble first: byte 0xAB becomes "ab".
    text += base::kLowerHexDigits[byte >> 4];
    text += base::kLowerHexDigits[byte & 0x0F];
  }
  return text;
}

// The member called name of a comma-separated list of "name=value" members (either header's
// form; Repr-Digest's parameters after ";" are skipped and its ":" delimiters removed).
std::string_view member_value(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view member = trimmed(list.substr(0, comma));
    // With no comma left, this member is the last and the list empties.
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    const std::size_t equals = member.find('=');
    // Members without '=' are skipped.
    if (equals == std::string_view::npos) continue;
    // Only the member's name is lowered; the names searched for are already lower case.
    if (base::ascii::lower_text(trimmed(member.substr(0, equals))) != name) continue;
    std::string_view value = trimmed(member.substr(equals + 1));
    // For "sha-256=:abc=:;x" the value is ":abc=:", then "abc=" once the colons go; the first '='
    // split off the name, so base64 padding stays in the value.
    value = trimmed(value.substr(0, value.find(';')));
    if (value.size() >= 2 && value.front() == ':' && value.back() == ':') {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  // Empty when no member has the name; the caller takes empty as absent.
  return {};
}

}  // namespace

std::string announced_digest(std::string_view headers, bool body_is_whole_file) {
  for (std::string_view header : {"Repr-Digest", "Digest"}) {
    const std::string list = header_value(headers, header);
    for (const Algorithm& algorithm : kAlgorithms) {
      const std::string_view value = member_value(list, algorithm.name);
      if (value.empty()) continue;
      // A malformed value does not end the search: the next algorithm or header is still tried.
      if (std::string kept = kept_form(algorithm, value); !kept.empty()) return kept;
    }
  }
  // kAlgorithms[1] is md5, the only algorithm Content-MD5 carries.
  if (body_is_whole_file) return kept_form(kAlgorithms[1], header_value(headers, "Content-MD5"));
  return "";
}

std::optional<KeptDigest> parse_kept_digest(std::string_view text) {
  for (const Algorithm& algorithm : kAlgorithms) {
    // The whole text must be exactly name, colon and two hex digits per byte: 7 + 1 + 64 = 72
    // characters for sha-256.
    if (!text.starts_with(algorithm.name) || text.size() != algorithm.name.size() + 1 + 2 * algorithm.bytes ||
        text[algorithm.name.size()] != ':') {
      continue;
    }
    std::string hex(text.substr(algorithm.name.size() + 1));
    for (char& ch : hex) {
      const auto digit = base::hex_digit_value(static_cast<unsigned char>(ch));
      // A non-hex character rejects the text outright; no other algorithm is tried.
      if (!digit) return std::nullopt;
      // Rewriting each digit from its value lower-cases it: "AB" becomes "ab".
      ch = base::kLowerHexDigits[*digit];
    }
    return KeptDigest{algorithm.algorithm, hex};
  }
  return std::nullopt;
}

}  // namespace engine
