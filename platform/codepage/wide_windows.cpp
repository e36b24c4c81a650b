#include "platform/codepage/wide_windows.h"

#include "platform/codepage/codepage.h"
#include "platform/codepage/utf16.h"

namespace platform::codepage {

// Through the project's own conversions, so that a path or a registry text reads the same
// characters as every other GBK text of the program.
std::wstring to_wide(std::string_view bytes, unsigned code_page) {
  const std::u16string units =
      code_page == kUtf8CodePage ? utf8_to_utf16(bytes) : gbk_to_utf16(bytes);
  return std::wstring(units.begin(), units.end());
}

std::string from_wide(std::wstring_view wide, unsigned code_page) {
  const std::u16string units(wide.begin(), wide.end());
  return code_page == kUtf8CodePage ? utf16_to_utf8(units) : utf16_to_gbk(units);
}

}  // namespace platform::codepage
