#include "platform/registry/registry.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/codepage/wide_windows.h"

namespace platform::registry {

// The W functions with the names converted from code page 936: the A functions would follow the
// system's code page and turn Chinese names into '?' on a Windows that is not set to Chinese.
std::string read_current_user_text(std::string_view key_and_value) {
  const std::wstring path = codepage::to_wide(key_and_value);
  const std::size_t split = path.rfind(L'\\');
  const std::wstring key = split == std::wstring::npos ? L"" : path.substr(0, split);
  const std::wstring value_name = split == std::wstring::npos ? path : path.substr(split + 1);
  // RRF_RT_REG_SZ takes REG_EXPAND_SZ too and expands its %VARIABLES% (an unknown one stays as
  // written); asking for RRF_RT_REG_EXPAND_SZ without RRF_NOEXPAND would be refused. Expanding
  // can outgrow the size reported first, so the call is repeated with what it says it needs.
  std::wstring data(64, L'\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value_name.c_str(),
                                          RRF_RT_REG_SZ, nullptr, data.data(), &size);
    if (status == ERROR_SUCCESS) break;
    if (status != ERROR_MORE_DATA) return "";
    data.resize(std::max<std::size_t>(size / sizeof(wchar_t) + 1, data.size() * 2));
  }
  data.resize(wcsnlen(data.c_str(), data.size()));
  return codepage::from_wide(data);
}

}  // namespace platform::registry
