// The Win32 message loop under the runtime: posts from other threads and the runtime's timer
// reach the UI thread as messages to a hidden message-only window, so they are served wherever
// that thread dispatches messages, also inside a message box's own loop.
#include <windows.h>
// After windows.h, whose types they use.
#include <commctrl.h>
#include <objbase.h>

#include <chrono>
#include <cmath>

#include "platform/codepage/wide_windows.h"
#include "platform/ui/view_backend.h"
#include "platform/ui/win32_view_windows.h"

namespace platform::ui::view {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const wchar_t* kMessageWindowClass = L"MapswitchMessages";
constexpr UINT kServePosts = WM_APP + 1;
constexpr UINT_PTR kRuntimeTimer = 1;

HWND message_window = nullptr;

// The runtime's one timer, armed on the UI thread only.
void (*armed_timer)() = nullptr;
Clock::time_point armed_due;

void serve_armed_timer() {
  if (auto serve = armed_timer) {
    armed_timer = nullptr;
    KillTimer(message_window, kRuntimeTimer);
    serve();
  }
}

// SetTimer rounds up to its own granularity; a wait that ends at the due time serves the timer
// itself rather than spin until WM_TIMER comes.
void serve_timer_if_due() {
  if (armed_timer && Clock::now() >= armed_due) serve_armed_timer();
}

LRESULT CALLBACK message_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kServePosts:
      reinterpret_cast<void (*)()>(lparam)();
      return 0;
    case WM_TIMER:
      if (wparam == kRuntimeTimer) serve_armed_timer();
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void dispatch_pending() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

BOOL CALLBACK repaint_now(HWND window, LPARAM) {
  RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  return TRUE;
}

}  // namespace

// A process on an invisible window station (a service) has no desktop to show windows on.
bool display_available() {
  USEROBJECTFLAGS flags{};
  HWINSTA station = GetProcessWindowStation();
  if (!station) return false;
  if (!GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof(flags), nullptr)) return true;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

void init() {
  // WIC's decoders are COM objects; the UI thread is a single-threaded apartment.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS |
                                                      ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  register_form_window_class();
  register_picture_box_class();
  WNDCLASSEXW message_class{};
  message_class.cbSize = sizeof(message_class);
  message_class.lpfnWndProc = message_procedure;
  message_class.hInstance = GetModuleHandleW(nullptr);
  message_class.lpszClassName = kMessageWindowClass;
  RegisterClassExW(&message_class);
  message_window = CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
}

// One message per wake-up: the runtime keeps the posts in its own queue, in posting order, and
// asks for a wake-up only when that queue was empty.
void wake(void (*serve_posts)()) {
  PostMessageW(message_window, kServePosts, 0, reinterpret_cast<LPARAM>(serve_posts));
}

void arm_timer(double seconds, void (*serve_timers)()) {
  KillTimer(message_window, kRuntimeTimer);
  armed_timer = nullptr;
  if (seconds < 0) return;
  armed_timer = serve_timers;
  auto delay = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  armed_due = Clock::now() + delay;
  double ms = std::ceil(seconds * 1000);
  SetTimer(message_window, kRuntimeTimer, ms > USER_TIMER_MAXIMUM ? USER_TIMER_MAXIMUM
                                                                  : static_cast<UINT>(ms),
           nullptr);
}

void wait(double seconds) {
  double ms = std::ceil(seconds * 1000);
  DWORD timeout = ms >= static_cast<double>(INFINITE - 1) ? INFINITE - 1 : static_cast<DWORD>(ms);
  MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  dispatch_pending();
  serve_timer_if_due();
}

void check() {
  dispatch_pending();
  serve_timer_if_due();
}

void flush() { EnumThreadWindows(GetCurrentThreadId(), repaint_now, 0); }

// Task-modal and without an owner: every window of this thread is disabled until it is dismissed.
void message_box(std::string_view text_utf8, std::string_view caption_utf8) {
  show_message_box(codepage::to_wide(text_utf8, codepage::kUtf8CodePage),
                   codepage::to_wide(caption_utf8, codepage::kUtf8CodePage));
}

}  // namespace platform::ui::view
