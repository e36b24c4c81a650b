#include "platform/skin/library/subclass_windows.h"

#include <commctrl.h>

#include <algorithm>
#include <map>

#include "platform/skin/library/look_windows.h"
#include "platform/skin/library/paint_windows.h"
#include "platform/skin/library/window_kinds_windows.h"

namespace skin_library {
namespace {

using platform::skin::ButtonStyle;
using platform::skin::FrameStyle;
using platform::skin::WindowStyle;

constexpr UINT_PTR kSubclassId = 0x5348454c;

struct Dressed {
  WindowKind kind;
  bool default_button = false;  // the push button's own type, while it is owner-drawn
};

// Every window dressed now. The windows and the hook live on one thread, so no lock.
std::map<HWND, Dressed> dressed;

const Dressed* dressed_as(HWND window) {
  auto found = dressed.find(window);
  return found == dressed.end() ? nullptr : &found->second;
}

using Painter = void (*)(HWND, HDC);

Painter painter_of(WindowKind kind) {
  switch (kind) {
    case WindowKind::Label: return paint_label;
    case WindowKind::ProgressBar: return paint_progress_bar;
    case WindowKind::StatusBar: return paint_status_bar;
    case WindowKind::GroupFrame: return paint_group_frame;
    default: return nullptr;
  }
}

// Paints off-screen and copies the result, so a bar updated every second does not flicker.
void paint_buffered(HWND window, Painter painter) {
  PAINTSTRUCT paint;
  HDC screen = ::BeginPaint(window, &paint);
  RECT area{};
  ::GetClientRect(window, &area);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, std::max<LONG>(1, area.right), std::max<LONG>(1, area.bottom));
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  painter(window, memory);
  ::BitBlt(screen, 0, 0, area.right, area.bottom, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::EndPaint(window, &paint);
}

// A group frame must not paint over the controls inside it, so it paints straight to the
// screen with those cut out of its clip.
void paint_direct(HWND window, Painter painter) {
  PAINTSTRUCT paint;
  HDC screen = ::BeginPaint(window, &paint);
  painter(window, screen);
  ::EndPaint(window, &paint);
}

// Messages after which a control may have drawn itself straight to the screen (the system's
// static control does on a new text): it is painted over in the look at once.
// The controls' own messages share numbers, so they are told apart by the kind.
bool draws_itself_after(UINT message, WindowKind kind) {
  switch (message) {
    case WM_SETTEXT: case WM_ENABLE: case WM_SETFONT: case WM_UPDATEUISTATE:
      return true;
    default:
      break;
  }
  switch (kind) {
    case WindowKind::ProgressBar:
      return message == PBM_SETPOS || message == PBM_DELTAPOS || message == PBM_STEPIT ||
             message == PBM_SETRANGE || message == PBM_SETRANGE32;
    case WindowKind::StatusBar:
      return message == SB_SETTEXTW || message == SB_SETTEXTA || message == SB_SETPARTS ||
             message == SB_SIMPLE;
    default:
      return false;
  }
}

LRESULT handle_painted_control(HWND window, UINT message, WPARAM wparam, LPARAM lparam, WindowKind kind) {
  Painter painter = painter_of(kind);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      if (kind == WindowKind::GroupFrame) {
        paint_direct(window, painter);
      } else {
        paint_buffered(window, painter);
      }
      return 0;
    case WM_PRINTCLIENT:
      painter(window, reinterpret_cast<HDC>(wparam));
      return 0;
    default:
      break;
  }
  LRESULT result = ::DefSubclassProc(window, message, wparam, lparam);
  if (draws_itself_after(message, kind) && ::IsWindowVisible(window)) {
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
  return result;
}

LRESULT handle_push_button(HWND window, UINT message, WPARAM wparam, LPARAM lparam, Dressed& button) {
  switch (message) {
    case BM_SETSTYLE:
      // Dialogs move the default between buttons this way; the button stays owner-drawn.
      button.default_button = (wparam & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
      return ::DefSubclassProc(window, message, (wparam & ~BS_TYPEMASK) | BS_OWNERDRAW, lparam);
    case WM_GETDLGCODE: {
      LRESULT code = ::DefSubclassProc(window, message, wparam, lparam);
      code &= ~(DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
      return code | DLGC_BUTTON | (button.default_button ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    }
    default:
      return ::DefSubclassProc(window, message, wparam, lparam);
  }
}

void restore_own_style(HWND window, const Dressed& entry) {
  if (entry.kind != WindowKind::PushButton) return;
  LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
  style = (style & ~BS_TYPEMASK) | (entry.default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
  ::SetWindowLongPtrW(window, GWL_STYLE, style);
}

LRESULT CALLBACK dressed_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                     UINT_PTR, DWORD_PTR) {
  auto found = dressed.find(window);
  if (found == dressed.end()) return ::DefSubclassProc(window, message, wparam, lparam);
  Dressed& entry = found->second;
  switch (message) {
    case WM_NCDESTROY:
      dressed.erase(found);
      ::RemoveWindowSubclass(window, dressed_window_proc, kSubclassId);
      return ::DefSubclassProc(window, message, wparam, lparam);
    // Whatever the window is, it may hold dressed controls: it draws their faces and answers
    // the colours of the controls the system still draws.
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      const Dressed* control = item.CtlType == ODT_BUTTON ? dressed_as(item.hwndItem) : nullptr;
      if (control && control->kind == WindowKind::PushButton) {
        paint_push_button(item, control->default_button);
        return TRUE;
      }
      break;
    }
    case WM_CTLCOLORSTATIC: case WM_CTLCOLORBTN: case WM_CTLCOLORDLG:
      return answer_control_colour(reinterpret_cast<HDC>(wparam));
    default:
      break;
  }
  switch (entry.kind) {
    case WindowKind::Container:
      if (message == WM_ERASEBKGND) {
        RECT area{};
        ::GetClientRect(window, &area);
        paint_backdrop(reinterpret_cast<HDC>(wparam), window, area);
        return 1;
      }
      // The gradient spans the whole height: a new size moves every row of it.
      if (message == WM_SIZE && current_look().window == WindowStyle::Gradient) {
        ::InvalidateRect(window, nullptr, TRUE);
      }
      break;
    case WindowKind::PushButton:
      return handle_push_button(window, message, wparam, lparam, entry);
    case WindowKind::Label: case WindowKind::ProgressBar: case WindowKind::StatusBar:
    case WindowKind::GroupFrame:
      return handle_painted_control(window, message, wparam, lparam, entry.kind);
    default:
      break;
  }
  return ::DefSubclassProc(window, message, wparam, lparam);
}

// What the look makes of a window of this kind: the system's own buttons and frames stay where
// the skin keeps its scheme's.
WindowKind dressed_kind(HWND window) {
  const Look& look = current_look();
  WindowKind kind = kind_of(window);
  if (kind == WindowKind::PushButton &&
      (look.buttons == ButtonStyle::Scheme || !dressed_as(::GetParent(window)))) {
    return WindowKind::Host;
  }
  if (kind == WindowKind::GroupFrame && look.frames == FrameStyle::Scheme) return WindowKind::Host;
  return kind;
}

}  // namespace

void dress_window(HWND window) {
  if (dressed.count(window)) return;
  const WindowKind kind = dressed_kind(window);
  if (kind == WindowKind::Skip) return;
  Dressed entry{kind};
  if (kind == WindowKind::PushButton) {
    LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    entry.default_button = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  }
  if (!::SetWindowSubclass(window, dressed_window_proc, kSubclassId, 0)) return;
  dressed.emplace(window, entry);
  if (kind == WindowKind::PushButton) {
    LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    ::SetWindowLongPtrW(window, GWL_STYLE, (style & ~BS_TYPEMASK) | BS_OWNERDRAW);
  }
}

void undress_all_windows() {
  for (const auto& [window, entry] : dressed) {
    restore_own_style(window, entry);
    ::RemoveWindowSubclass(window, dressed_window_proc, kSubclassId);
  }
  dressed.clear();
}

}  // namespace skin_library
