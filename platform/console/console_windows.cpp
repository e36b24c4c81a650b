#include "platform/console/console.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/codepage/wide_windows.h"

namespace platform::console {

// A console handle answers GetConsoleMode; a pipe or a file does not.
bool error_stream_is_terminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::vector<std::string> command_line_arguments(int, char**) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; wide && i < count; ++i) {
    arguments.push_back(codepage::from_wide(wide[i], codepage::kUtf8CodePage));
  }
  ::LocalFree(wide);
  return arguments;
}

}  // namespace platform::console
