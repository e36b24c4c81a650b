/*
 * Converts between GBK and UTF-8 through convert_code_page, checks UTF-8 for well-formedness, and
 * maps UTF-8 positions back to GBK characters. The map first walks both texts in step, one GBK
 * character per UTF-8 code point. If the two walks do not end together, it converts the characters
 * one at a time instead.
 */
#include "platform/codepage/codepage.h"

#include "base/gbk_bytes.h"
#include "platform/codepage/conversion.h"

namespace platform::codepage {
namespace {

std::size_t gbk_char_length(std::string_view rest) { return base::gbk::char_length(rest, 0); }

std::size_t utf8_char_length(std::string_view rest) {
  std::size_t length = 1;
  // Counts the lead byte and up to three continuation bytes (10xxxxxx); e.g. E4 B8 AD 41 gives 3.
  while (length < rest.size() && length < 4 &&
         (static_cast<unsigned char>(rest[length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

}  // namespace

// glibc's CP936 maps 0x80 to the euro sign as Windows does.
std::string gbk_to_utf8(std::string_view gbk) {
  return convert_code_page("UTF-8", "CP936", gbk,
                       OnUnconvertible::replace("\xEF\xBF\xBD", gbk_char_length));
}

MappedUtf8 gbk_to_utf8_mapped(std::string_view gbk) {
  MappedUtf8 mapped{gbk_to_utf8(gbk), {}};
  // Every slot starts at gbk.size(), so the end slot already holds it.
  mapped.gbk_offsets.assign(mapped.utf8.size() + 1, static_cast<std::uint32_t>(gbk.size()));
  std::size_t g = 0, u = 0;
  while (g < gbk.size() && u < mapped.utf8.size()) {
    std::size_t width = utf8_char_length(std::string_view(mapped.utf8).substr(u));
    for (std::size_t k = 0; k < width; ++k) mapped.gbk_offsets[u + k] = static_cast<std::uint32_t>(g);
    u += width;
    g += gbk_char_length(gbk.substr(g));
  }
  // The walk is kept only when both texts end together, which shows that each GBK character gave
  // exactly one code point.
  if (g == gbk.size() && u == mapped.utf8.size()) return mapped;
  // The converter split the text otherwise than one code point per character: convert the
  // characters one by one, which keeps the mapping exact at some cost in speed.
  mapped.utf8.clear();
  mapped.gbk_offsets.clear();
  for (g = 0; g < gbk.size();) {
    std::size_t width = gbk_char_length(gbk.substr(g));
    std::string one = gbk_to_utf8(gbk.substr(g, width));
    mapped.utf8 += one;
    mapped.gbk_offsets.insert(mapped.gbk_offsets.end(), one.size(), static_cast<std::uint32_t>(g));
    g += width;
  }
  // The end slot, so a UTF-8 position at the text's end maps to gbk.size().
  mapped.gbk_offsets.push_back(static_cast<std::uint32_t>(gbk.size()));
  return mapped;
}

std::string utf8_to_gbk(std::string_view utf8) {
  return convert_code_page("CP936", "UTF-8", utf8, OnUnconvertible::replace("?", utf8_char_length));
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    auto lead = static_cast<unsigned char>(bytes[pos]);
    std::size_t length;
    char32_t smallest;  // overlong forms are invalid
    if (lead < 0x80) {
      ++pos;
      continue;
    } else if ((lead >> 5) == 0x6) {
      length = 2, smallest = 0x80;
    } else if ((lead >> 4) == 0xE) {
      length = 3, smallest = 0x800;
    } else if ((lead >> 3) == 0x1E) {
      length = 4, smallest = 0x10000;
    } else {
      return false;
    }
    if (pos + length > bytes.size()) return false;
    // Keeps the lead byte's payload bits: 0x1F for length 2, 0x0F for 3 and 0x07 for 4.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      auto trail = static_cast<unsigned char>(bytes[pos + i]);
      if ((trail & 0xC0) != 0x80) return false;
      code = code << 6 | (trail & 0x3F);
    }
    // Rejects overlong forms, code points above U+10FFFF and UTF-16 surrogates; e.g. C0 80 decodes
    // to 0, which is below 0x80.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    pos += length;
  }
  return true;
}

}  // namespace platform::codepage
