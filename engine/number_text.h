// Numbers read back from the resume file.
#pragma once
#include <cstdint>
#include <string_view>

namespace engine {

// Leading blanks skipped, an optional sign, then the leading decimal digits; 0 when there are
// none. What follows the digits (a fraction, other text) is ignored, so "12.9" reads as its whole
// part 12. Values beyond 32 bits saturate instead of wrapping.
std::int32_t leading_integer(std::string_view text);

// The same read into 64 bits, saturating far beyond any size a server can name, so a total that
// does not fit 32 bits can be told from one that does.
std::int64_t leading_wide_integer(std::string_view text);

}  // namespace engine
