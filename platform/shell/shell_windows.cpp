/*
 * Widens the GBK target and opens it with the shell's "open" verb; ShellExecuteW's result is
 * ignored.
 */
#include "platform/shell/shell.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/codepage/wide_windows.h"

namespace platform::shell {

void open(std::string_view target_gbk) {
  const std::wstring target = codepage::to_wide(target_gbk);
  ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace platform::shell
