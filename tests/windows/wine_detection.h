// Whether a Windows test runs under Wine, for the few places where Wine differs from what
// Windows documents (each such place says what differs).
#pragma once
#include <windows.h>

namespace test_support {

inline bool running_under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace test_support
