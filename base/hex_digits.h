// Hexadecimal digits, for every text format that carries them (registry escapes, the resume
// file's cipher, escaped web texts).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace base {

inline constexpr char kLowerHexDigits[] = "0123456789abcdef";
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// The value of one hex digit in either case; nothing for any other character.
constexpr std::optional<unsigned> hex_digit_value(char32_t ch) {
  if (ch >= U'0' && ch <= U'9') return ch - U'0';
  if (ch >= U'a' && ch <= U'f') return ch - U'a' + 10;
  if (ch >= U'A' && ch <= U'F') return ch - U'A' + 10;
  return std::nullopt;
}

// The value of a run of hex digits (at most eight); nothing when any character is not one.
template <typename Char>
constexpr std::optional<unsigned> hex_value(std::basic_string_view<Char> digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  unsigned value = 0;
  for (Char ch : digits) {
    const auto digit = hex_digit_value(static_cast<char32_t>(static_cast<std::make_unsigned_t<Char>>(ch)));
    if (!digit) return std::nullopt;
    value = value * 16 + *digit;
  }
  return value;
}

// Bytes as lower-case hex digits, two per byte (digests).
inline std::string lower_hex(std::basic_string_view<unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

}  // namespace base
