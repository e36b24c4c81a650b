// Dresses the program's native windows: those open now and, through a hook on window creation,
// those its user-interface thread creates later.
#include <windows.h>

#include "platform/skin/library/dress.h"
#include "platform/skin/library/look_windows.h"
#include "platform/skin/library/paint_windows.h"
#include "platform/skin/library/subclass_windows.h"

namespace skin_library {
namespace {

using platform::skin::Rgb;
using platform::skin::Role;

Look look;
HHOOK creation_hook = nullptr;

Rgb system_colour(int index) {
  COLORREF colour = ::GetSysColor(index);
  return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

int CALLBACK note_face(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// A face that is not installed would be replaced by one without Chinese glyphs.
bool face_installed(const std::wstring& face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  HDC screen = ::GetDC(nullptr);
  ::EnumFontFamiliesExW(screen, &wanted, note_face, reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, screen);
  return found;
}

Look look_of(const platform::skin::SkinTheme& theme) {
  auto colour = [&](Role role, Rgb fallback) { return theme.colour(role).value_or(fallback); };
  Look made;
  made.window_top = colour(Role::Window, system_colour(COLOR_BTNFACE));
  made.window_bottom = colour(Role::WindowBottom, made.window_top);
  made.text = colour(Role::Text, system_colour(COLOR_BTNTEXT));
  made.field = colour(Role::Field, system_colour(COLOR_WINDOW));
  made.accent = colour(Role::Accent, system_colour(COLOR_HIGHLIGHT));
  made.button_top = colour(Role::ButtonTop, made.window_top);
  made.button_bottom = colour(Role::ButtonBottom, made.button_top);
  made.border = colour(Role::Border, Rgb{128, 128, 128});
  made.status_bar = colour(Role::StatusBar, made.window_top);
  made.panel = colour(Role::Panel, made.window_top);
  made.buttons = theme.buttons;
  made.window = theme.window;
  made.frames = theme.frames;
  made.radius = theme.radius;
  // The face is printable ASCII, so it widens character by character.
  std::wstring face(theme.font_face.begin(), theme.font_face.end());
  if (!face.empty() && face.size() < LF_FACESIZE && face_installed(face)) made.font_face = face;
  made.bold = theme.bold;
  return made;
}

BOOL CALLBACK dress_child(HWND window, LPARAM) {
  dress_window(window);
  return TRUE;
}

// Parents before their children: a push button is owner-drawn only under a dressed parent.
BOOL CALLBACK dress_tree(HWND window, LPARAM) {
  dress_window(window);
  ::EnumChildWindows(window, dress_child, 0);
  return TRUE;
}

BOOL CALLBACK redraw_tree(HWND window, LPARAM) {
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  return TRUE;
}

LRESULT CALLBACK on_window_event(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND) {
    const auto* creation = reinterpret_cast<const CBT_CREATEWNDW*>(lparam);
    if (creation->lpcs->hwndParent != HWND_MESSAGE) dress_window(reinterpret_cast<HWND>(wparam));
  }
  return ::CallNextHookEx(creation_hook, code, wparam, lparam);
}

void redraw_thread_windows() { ::EnumThreadWindows(::GetCurrentThreadId(), redraw_tree, 0); }

}  // namespace

const Look& current_look() { return look; }

void undress() {
  if (creation_hook) ::UnhookWindowsHookEx(creation_hook);
  creation_hook = nullptr;
  undress_all_windows();
  forget_paint_objects();
  redraw_thread_windows();
}

// The program attaches from its user-interface thread, which owns its windows.
void dress(const platform::skin::SkinTheme& theme) {
  undress_all_windows();
  forget_paint_objects();
  look = look_of(theme);
  if (!creation_hook) {
    creation_hook = ::SetWindowsHookExW(WH_CBT, on_window_event, nullptr, ::GetCurrentThreadId());
  }
  ::EnumThreadWindows(::GetCurrentThreadId(), dress_tree, 0);
  redraw_thread_windows();
}

}  // namespace skin_library
