// Letter-case work on GBK text: only ASCII letters have a case, and the bytes of a double-byte
// character are never touched or matched into.
#pragma once
#include <string>
#include <string_view>

namespace web {

std::string lower_ascii(std::string_view text);

// First occurrence of needle, ignoring the case of ASCII letters, on a character boundary at or
// after from; std::string_view::npos when none.
std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from = 0);

}  // namespace web
