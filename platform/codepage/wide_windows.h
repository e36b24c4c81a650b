// UTF-16 for the system's W functions, from and to the program's byte texts. Internal to the
// Windows twins of platform/.
#pragma once
#include <string>
#include <string_view>

namespace platform::codepage {

inline constexpr unsigned kGbkCodePage = 936;
inline constexpr unsigned kUtf8CodePage = 65001;

// Bytes of code page 936 (GBK) or 65001 (UTF-8) to UTF-16; bytes that form no character come out
// as U+FFFD.
std::wstring to_wide(std::string_view bytes, unsigned code_page = kGbkCodePage);

// UTF-16 to code page 936 or 65001; characters without a form there become '?'.
std::string from_wide(std::wstring_view wide, unsigned code_page = kGbkCodePage);

}  // namespace platform::codepage
