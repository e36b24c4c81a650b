// Code-page conversions at the edges of the program: the core keeps every text as GBK bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::codepage {

// GBK (code page 936, with 0x80 as the euro sign) to UTF-8. Bytes that are no GBK character come
// out as U+FFFD, so a bad name still shows up readable instead of vanishing.
std::string gbk_to_utf8(std::string_view gbk);

// GBK to UTF-8 as above, and where each character landed: gbk_offsets[u] is the GBK offset of
// the character whose UTF-8 form starts at byte u, and gbk_offsets[utf8.size()] is gbk.size().
// Every GBK character (a lead byte with the byte after it, or one byte) gives one code point, so
// positions found in the UTF-8 text map back onto whole characters of the GBK text.
struct MappedUtf8 {
  std::string utf8;
  std::vector<std::uint32_t> gbk_offsets;
};
MappedUtf8 gbk_to_utf8_mapped(std::string_view gbk);

// UTF-8 to GBK. Characters without a GBK form become '?', the system's default replacement.
std::string utf8_to_gbk(std::string_view utf8);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace platform::codepage
