// Letter case in the program's texts: only ASCII letters have one. In GBK text the byte after a
// lead byte belongs to a double-byte character and is never changed or matched into, even where
// it equals an ASCII letter; texts in UTF-8 or plain ASCII read the same way, as none of their
// bytes after a byte from 0x81 is ASCII.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "base/gbk_bytes.h"

namespace base::ascii {

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string lower_text(std::string_view text) {
  std::string lowered(text);
  for (std::size_t i = 0; i < lowered.size(); i += gbk::char_length(lowered, i)) {
    lowered[i] = lower(lowered[i]);
  }
  return lowered;
}

inline std::string upper_text(std::string_view text) {
  std::string raised(text);
  for (std::size_t i = 0; i < raised.size(); i += gbk::char_length(raised, i)) {
    raised[i] = upper(raised[i]);
  }
  return raised;
}

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lower_text(a) == lower_text(b);
}

inline bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && lower_text(text.substr(0, prefix.size())) == lower_text(prefix);
}

// First occurrence of needle at or after from that starts on a character boundary, ignoring the
// case of ASCII letters; std::string_view::npos when none.
inline std::size_t find_ignoring_case(std::string_view text, std::string_view needle,
                                      std::size_t from = 0) {
  // Lowering keeps every byte where it was, so positions carry over.
  const std::string lowered = lower_text(text);
  const std::string wanted = lower_text(needle);
  if (wanted.empty()) return from <= text.size() ? from : std::string_view::npos;
  for (std::size_t pos = 0; pos + wanted.size() <= lowered.size(); pos += gbk::char_length(lowered, pos)) {
    if (pos >= from && lowered.compare(pos, wanted.size(), wanted) == 0) return pos;
  }
  return std::string_view::npos;
}

}  // namespace base::ascii
