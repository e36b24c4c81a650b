// The byte structure of GBK text, below every layer that reads it: a lead byte 0x81-0xFE and the
// byte after it form one character, so a trail byte that happens to equal an ASCII letter or
// separator is never taken for one; and the core's routines read their text arguments up to the
// first zero byte.
#pragma once
#include <cstddef>
#include <string_view>

namespace base::gbk {

constexpr bool is_lead_byte(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value >= 0x81 && value <= 0xFE;
}

// Length of the character that starts at pos: 2 for a lead byte with a trail byte behind it.
constexpr std::size_t char_length(std::string_view text, std::size_t pos) {
  return is_lead_byte(text[pos]) && pos + 1 < text.size() ? 2 : 1;
}

constexpr std::string_view until_zero(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

}  // namespace base::gbk
