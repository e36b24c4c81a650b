// A window of the controls that the skin library dresses: a push button, a label, a group frame
// holding a progress bar (its sibling) and a label and a button (its children), and, created after
// the skins are attached, a status bar and a second button, which only the library's creation
// hook can reach. Photographed by
// skinned_controls_under_wine.sh.
//
//   skinned_controls_window LIBRARY REPORT [--message-box] [SKIN...]
//
// LIBRARY is the skin library's path, REPORT a file that receives the screen rectangles of the
// window and its controls once they are drawn; each SKIN file is attached in turn ("-" attaches
// no skin, which must give the windows their own look back). --message-box opens a message box
// over the window, as the program's completion box is, and reports its client area and button.
// The program ends when REPORT is deleted, or after a minute.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/skin/skin.h"

namespace {

constexpr UINT_PTR kReportTimer = 1;
constexpr UINT kOpenMessageBox = WM_APP + 1;
constexpr int kReportAfterMs = 300;
constexpr int kLifetimeTicks = 60000 / kReportAfterMs;

struct Control {
  const char* name;
  HWND window;
};

std::vector<Control> controls;
std::wstring report_path;
int ticks = 0;
bool updated = false;
bool reported = false;

HWND control_named(const char* name) {
  for (const Control& control : controls) {
    if (std::string(control.name) == name) return control.window;
  }
  return nullptr;
}

// What the program does to its shown windows while it runs. The system's label draws a new text
// at once, outside WM_PAINT.
void update_shown_controls() {
  ::SetWindowTextW(control_named("label"), L"地图包：沙滩峡谷");
  ::SendMessageW(control_named("progress"), PBM_SETPOS, 60, 0);
  ::SendMessageW(control_named("status"), SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"已下载 60%"));
}

std::string utf8_of(const std::wstring& text) {
  std::string out(static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

std::string read_file(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void report_rect(std::ofstream& report, const char* name, RECT area) {
  report << name << ' ' << area.left << ' ' << area.top << ' ' << area.right << ' ' << area.bottom << '\n';
}

RECT client_on_screen(HWND window) {
  RECT client{};
  ::GetClientRect(window, &client);
  ::MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  return client;
}

BOOL CALLBACK find_dialog(HWND window, LPARAM found) {
  wchar_t name[16] = {};
  ::GetClassNameW(window, name, 16);
  if (::lstrcmpiW(name, L"#32770") != 0 || !::IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

void write_report(HWND main) {
  std::ofstream report(report_path.c_str());
  report_rect(report, "client", client_on_screen(main));
  for (const Control& control : controls) {
    RECT area{};
    ::GetWindowRect(control.window, &area);
    report_rect(report, control.name, area);
  }
  HWND dialog = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), find_dialog, reinterpret_cast<LPARAM>(&dialog));
  if (!dialog) return;
  report_rect(report, "message_box", client_on_screen(dialog));
  RECT button{};
  ::GetWindowRect(::FindWindowExW(dialog, nullptr, L"Button", nullptr), &button);
  report_rect(report, "message_box_button", button);
}

LRESULT CALLBACK main_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER:
      if (!updated) {
        update_shown_controls();
        updated = true;
      } else if (!reported) {
        write_report(window);
        reported = true;
      } else if (::GetFileAttributesW(report_path.c_str()) == INVALID_FILE_ATTRIBUTES || ++ticks > kLifetimeTicks) {
        // Also from inside the message box's own loop.
        ::ExitProcess(0);
      }
      return 0;
    case kOpenMessageBox:
      ::MessageBoxW(nullptr, L"地图包下载完成！", L"提示", MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

HWND child(HWND parent, const wchar_t* type, const wchar_t* text, DWORD style, int x, int y, int w, int h, const char* name) {
  HWND made = ::CreateWindowExW(0, type, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
  controls.push_back({name, made});
  return made;
}

// Wine offers no Windows fonts: the Chinese captions need a face that has their glyphs.
void use_chinese_font() {
  HFONT font = ::CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"WenQuanYi Micro Hei");
  for (const Control& control : controls) ::SendMessageW(control.window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (count < 3) return 2;
  const std::string library = platform::codepage::utf8_to_gbk(utf8_of(arguments[1]));
  report_path = arguments[2];

  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&classes);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = main_proc;
  type.hInstance = ::GetModuleHandleW(nullptr);
  type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  type.lpszClassName = L"SkinnedControls";
  ::RegisterClassExW(&type);
  RECT frame{0, 0, 420, 240};
  ::AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  HWND main = ::CreateWindowExW(0, L"SkinnedControls", L"皮肤测试", WS_OVERLAPPEDWINDOW, 40, 40,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                type.hInstance, nullptr);
  child(main, L"BUTTON", L"开始下载", BS_DEFPUSHBUTTON, 16, 16, 110, 32, "button");
  child(main, L"STATIC", L"地图包：", SS_LEFT, 150, 24, 250, 22, "label");
  HWND group = child(main, L"BUTTON", L"下载进度", BS_GROUPBOX, 16, 64, 388, 100, "group");
  HWND bar = child(main, PROGRESS_CLASSW, nullptr, 0, 32, 88, 356, 22, "progress");
  child(group, L"STATIC", L"速度：120 KB/s", SS_LEFT, 16, 58, 200, 20, "group_label");
  child(group, L"BUTTON", L"暂停", BS_PUSHBUTTON, 280, 54, 92, 28, "group_button");
  ::SendMessageW(bar, PBM_SETRANGE32, 0, 100);
  ::SendMessageW(bar, PBM_SETPOS, 30, 0);

  int first_skin = 3;
  const bool message_box = count > 3 && std::wstring(arguments[3]) == L"--message-box";
  if (message_box) ++first_skin;
  for (int i = first_skin; i < count; ++i) {
    std::string skin = std::wstring(arguments[i]) == L"-" ? std::string() : read_file(arguments[i]);
    if (platform::skin::attach_skin(library, skin) != platform::skin::AttachResult::Attached) return 3;
  }

  HWND status = child(main, STATUSCLASSNAMEW, nullptr, 0, 0, 0, 0, 0, "status");
  int parts[] = {260, -1};
  ::SendMessageW(status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
  ::SendMessageW(status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"已下载 30%"));
  ::SendMessageW(status, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(L"就绪"));
  child(main, L"BUTTON", L"取消", BS_PUSHBUTTON, 16, 176, 110, 28, "later_button");
  use_chinese_font();
  ::ShowWindow(main, SW_SHOWNORMAL);
  ::UpdateWindow(main);
  if (message_box) ::PostMessageW(main, kOpenMessageBox, 0, 0);
  ::SetTimer(main, kReportTimer, kReportAfterMs, nullptr);

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (::IsDialogMessageW(main, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}
