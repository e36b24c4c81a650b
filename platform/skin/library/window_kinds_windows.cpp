/*
 * Sorts each native window into a WindowKind by its class name and style, so the subclassing code
 * can tell whether to paint it, let it host dressed controls, or leave it alone. Buttons are split
 * by their button type, statics by whether they show text, and progress bars, status bars and
 * dialogs by class alone. Any other child becomes Host. Top-level windows of the system's pop-up
 * classes, and windows whose parent is not the desktop, are skipped.
 */
#include "platform/skin/library/window_kinds_windows.h"

#include <commctrl.h>

#include <iterator>

namespace skin_library {
namespace {

// Class names compare without regard to case, so "BUTTON" matches "Button".
bool class_is(const wchar_t* name, const wchar_t* wanted) { return ::lstrcmpiW(name, wanted) == 0; }

// Top-level windows that the system makes for the program but that belong to the system's look.
bool is_system_popup(const wchar_t* name) {
  static const wchar_t* const kPopups[] = {L"#32768", L"tooltips_class32", L"IME", L"MSCTFIME UI",
                                           L"ComboLBox", L"SysShadow"};
  for (const wchar_t* popup : kPopups) {
    if (class_is(name, popup)) return true;
  }
  return false;
}

bool is_text_label(LONG_PTR style) {
  // Static styles for icons, bitmaps, frames and the like fall to the default and are not treated
  // as labels.
  switch (style & SS_TYPEMASK) {
    case SS_LEFT: case SS_CENTER: case SS_RIGHT: case SS_SIMPLE: case SS_LEFTNOWORDWRAP:
      return true;
    default:
      return false;
  }
}

}  // namespace

WindowKind kind_of(HWND window) {
  wchar_t name[64] = {};
  // A class name that cannot be read leaves the window alone.
  if (!::GetClassNameW(window, name, static_cast<int>(std::size(name)))) return WindowKind::Skip;
  const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
  if (class_is(name, L"Button")) {
    switch (style & BS_TYPEMASK) {
      case BS_PUSHBUTTON: case BS_DEFPUSHBUTTON: return WindowKind::PushButton;
      case BS_GROUPBOX: return WindowKind::GroupFrame;
      default: return WindowKind::Host;
    }
  }
  if (class_is(name, L"Static")) return is_text_label(style) ? WindowKind::Label : WindowKind::Host;
  if (class_is(name, PROGRESS_CLASSW)) return WindowKind::ProgressBar;
  if (class_is(name, STATUSCLASSNAMEW)) return WindowKind::StatusBar;
  if (class_is(name, L"#32770")) return WindowKind::Container;
  // Every child not matched above is Host; because this comes before the pop-up list, only
  // top-level windows reach the checks below.
  if (style & WS_CHILD) return WindowKind::Host;
  if (is_system_popup(name)) return WindowKind::Skip;
  // A message-only window has the message root, not the desktop, above it.
  if (::GetAncestor(window, GA_PARENT) != ::GetDesktopWindow()) return WindowKind::Skip;
  return WindowKind::Container;
}

}  // namespace skin_library
