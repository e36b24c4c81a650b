#include "platform/console/console.h"

#include <windows.h>

namespace platform::console {

// A console handle answers GetConsoleMode; a pipe or a file does not.
bool error_stream_is_terminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace platform::console
