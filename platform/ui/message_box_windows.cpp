// The system's message box, with its text in the windows' Chinese face. The box draws its text
// in the system's message font, which has no Chinese glyphs under a non-Chinese locale where
// nothing links one in (Wine): a hook of this thread catches the box as it is made and, once it
// has laid itself out, gives the text that face and makes the box as large as the text then needs.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/ui/win32_view_windows.h"

namespace platform::ui::view {
namespace {

constexpr int kTextControlId = 0xFFFF;  // the box's text, as the system numbers it

bool is_dialog(HWND window) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  return std::wstring(name) == L"#32770";
}

SIZE text_size(HWND text, int max_width) {
  int length = GetWindowTextLengthW(text);
  std::wstring content(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(text, content.data(), length + 1);
  content.resize(static_cast<std::size_t>(length));
  HDC dc = GetDC(text);
  HGDIOBJ previous = SelectObject(dc, chinese_font());
  RECT bounds{0, 0, max_width, 0};
  DrawTextW(dc, content.c_str(), length, &bounds,
            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  SelectObject(dc, previous);
  ReleaseDC(text, dc);
  return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

RECT client_rect_of(HWND child, HWND parent) {
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Grows the text to what the face needs, the box with it, and keeps the buttons below the text,
// centred as they were.
void dress(HWND box) {
  HWND text = GetDlgItem(box, kTextControlId);
  if (!text) return;
  SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(chinese_font()), FALSE);
  RECT place = client_rect_of(text, box);
  int work_width = GetSystemMetrics(SM_CXSCREEN) * 3 / 4;
  SIZE needed = text_size(text, std::max<int>(place.right - place.left, work_width));
  int grow_x = std::max<int>(0, needed.cx - (place.right - place.left));
  int grow_y = std::max<int>(0, needed.cy - (place.bottom - place.top));
  if (grow_x || grow_y) {
    SetWindowPos(text, nullptr, 0, 0, place.right - place.left + grow_x,
                 place.bottom - place.top + grow_y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (child == text) continue;
      RECT rect = client_rect_of(child, box);
      if (rect.top < place.bottom) continue;  // the icon beside the text stays
      SetWindowPos(child, nullptr, rect.left + grow_x / 2, rect.top + grow_y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT outer;
    GetWindowRect(box, &outer);
    SetWindowPos(box, nullptr, outer.left - grow_x / 2, outer.top - grow_y / 2,
                 outer.right - outer.left + grow_x, outer.bottom - outer.top + grow_y,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(box, nullptr, TRUE);
}

HHOOK hook = nullptr;
constexpr const wchar_t* kBoxProcedure = L"MapswitchBoxProcedure";

// The box lays itself out in WM_INITDIALOG; its text is dressed right after.
LRESULT CALLBACK box_procedure(HWND box, UINT message, WPARAM wparam, LPARAM lparam) {
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(box, kBoxProcedure));
  LRESULT result = CallWindowProcW(previous, box, message, wparam, lparam);
  if (message == WM_INITDIALOG) dress(box);
  if (message == WM_NCDESTROY) RemovePropW(box, kBoxProcedure);
  return result;
}

LRESULT CALLBACK on_window_event(int code, WPARAM wparam, LPARAM lparam) {
  auto window = reinterpret_cast<HWND>(wparam);
  if (code == HCBT_CREATEWND && is_dialog(window) && !GetPropW(window, kBoxProcedure)) {
    auto previous = SetWindowLongPtrW(window, GWLP_WNDPROC,
                                      reinterpret_cast<LONG_PTR>(box_procedure));
    SetPropW(window, kBoxProcedure, reinterpret_cast<HANDLE>(previous));
  }
  return CallNextHookEx(hook, code, wparam, lparam);
}

}  // namespace

void show_message_box(const std::wstring& text, const std::wstring& caption) {
  // A box shown from inside another one's loop (a post served meanwhile) finds the hook in place.
  bool own_hook = hook == nullptr;
  if (own_hook) hook = SetWindowsHookExW(WH_CBT, on_window_event, nullptr, GetCurrentThreadId());
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_TASKMODAL);
  if (own_hook && hook) {
    UnhookWindowsHookEx(hook);
    hook = nullptr;
  }
}

}  // namespace platform::ui::view
