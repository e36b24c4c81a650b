#include "platform/codepage/conversion.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace platform::codepage {
namespace {

UINT code_page_named(std::string_view name) {
  if (name == "UTF-8") return CP_UTF8;
  if (name == "CP936") return 936;
  if (name == "CP950") return 950;
  return 0;
}

// Windows gives GBK's user-defined areas private-use characters and takes them back; glibc knows
// neither direction. They are refused here too, so that a text converts alike on both systems.
bool is_private_use(wchar_t unit) { return unit >= 0xE000 && unit <= 0xF8FF; }

bool has_private_use(std::wstring_view wide) {
  return std::any_of(wide.begin(), wide.end(), is_private_use);
}

// The bytes of the character that input starts with, as far as its code page goes.
std::size_t char_length(UINT code_page, std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  std::size_t length = 1;
  if (code_page == CP_UTF8) {
    length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  } else if (lead >= 0x81 && lead <= 0xFE) {
    length = 2;
  }
  return std::min(length, rest.size());
}

// Strict: nullopt when any byte forms no character of the code page.
std::optional<std::wstring> decode(UINT code_page, std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  const int size = static_cast<int>(bytes.size());
  const int length =
      ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length);
  if (code_page == 936 && has_private_use(wide)) return std::nullopt;
  return wide;
}

// Strict and without best fit: nullopt when any character has no form of its own in the code
// page (Windows would otherwise write 'a' for 'á' into GBK).
std::optional<std::string> encode(UINT code_page, std::wstring_view wide) {
  if (wide.empty()) return std::string();
  if (code_page == 936 && has_private_use(wide)) return std::nullopt;
  const int size = static_cast<int>(wide.size());
  const DWORD flags = code_page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* used_default_flag = code_page == CP_UTF8 ? nullptr : &used_default;
  const int length = ::WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0,
                                           nullptr, used_default_flag);
  if (length <= 0 || used_default) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(code_page, flags, wide.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

std::optional<std::string> convert_strictly(UINT to, UINT from, std::string_view input) {
  std::optional<std::wstring> wide = decode(from, input);
  return wide ? encode(to, *wide) : std::nullopt;
}

}  // namespace

std::string convert_code_page(const char* to, const char* from, std::string_view input,
                              const OnUnconvertible& on_unconvertible) {
  const UINT to_page = code_page_named(to);
  const UINT from_page = code_page_named(from);
  if (!to_page || !from_page) return {};
  if (std::optional<std::string> whole = convert_strictly(to_page, from_page, input)) return *whole;
  // Something does not convert: go character by character to find it and go on as told.
  std::string out;
  while (!input.empty()) {
    const std::size_t length = char_length(from_page, input);
    const std::string_view character = input.substr(0, length);
    if (std::optional<std::string> one = convert_strictly(to_page, from_page, character)) {
      out += *one;
      input.remove_prefix(length);
      continue;
    }
    if (on_unconvertible.stop) break;
    out.append(on_unconvertible.replacement);
    std::size_t skip = on_unconvertible.skip ? on_unconvertible.skip(input) : 1;
    input.remove_prefix(std::clamp<std::size_t>(skip, 1, input.size()));
  }
  return out;
}

}  // namespace platform::codepage
