// What the Windows skin library makes of each window of the program.
#pragma once
#include <windows.h>

namespace skin_library {

enum class WindowKind {
  Skip,         // message-only windows and the system's own pop-ups (menus, tool tips, IME)
  Container,    // top-level windows and dialogs: their background
  PushButton,   // drawn by the library (owner-draw)
  GroupFrame,   // a group box's frame and caption
  Label,        // static text
  ProgressBar,  // msctls_progress32
  StatusBar,    // msctls_statusbar32
  Host,         // anything else: left alone, but may hold dressed controls
};

WindowKind kind_of(HWND window);

}  // namespace skin_library
