#include "platform/codepage/chinese_variants.h"

#include <windows.h>

#include "platform/codepage/wide_windows.h"

namespace platform::codepage {

// The system's own mapping, character by character (Windows has no phrase tables). Wine 8 lacks
// it and hands the text back unchanged.
std::string traditional_to_simplified(std::string_view gbk) {
  const std::wstring wide = to_wide(gbk);
  if (wide.empty()) return std::string(gbk);
  const int size = static_cast<int>(wide.size());
  const int length = ::LCMapStringEx(L"zh-CN", LCMAP_SIMPLIFIED_CHINESE, wide.data(), size,
                                     nullptr, 0, nullptr, nullptr, 0);
  if (length <= 0) return std::string(gbk);
  std::wstring simplified(static_cast<std::size_t>(length), L'\0');
  if (::LCMapStringEx(L"zh-CN", LCMAP_SIMPLIFIED_CHINESE, wide.data(), size, simplified.data(),
                      length, nullptr, nullptr, 0) <= 0) {
    return std::string(gbk);
  }
  return from_wide(simplified);
}

}  // namespace platform::codepage
