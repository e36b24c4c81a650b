/*
 * Reads the leading integer of a resume-file text: it skips blanks, takes an optional sign and the
 * digits, and ignores the rest. The value saturates in 64 bits, and the 32-bit read then clamps
 * that.
 */
#include "engine/number_text.h"

#include <algorithm>
#include <limits>

namespace engine {

std::int64_t leading_wide_integer(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  // Kept a tenth below the maximum, so magnitude * 10 + 9 always fits before min caps it.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10 - 10;
  std::int64_t magnitude = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    magnitude = std::min(kLimit, magnitude * 10 + (text[pos] - '0'));
  }
  return negative ? -magnitude : magnitude;
}

std::int32_t leading_integer(std::string_view text) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(leading_wide_integer(text), -kMax - 1, kMax));
}

}  // namespace engine
