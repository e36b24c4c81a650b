// Win32 windows that mirror a form: a top-level window whose client area has the form's size,
// and one native child control per control, at the form's pixel places.
#include <windows.h>
// After windows.h, whose types they use.
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage/wide_windows.h"
#include "platform/ui/view_backend.h"
#include "platform/ui/win32_view_windows.h"

namespace platform::ui::view {
namespace {

constexpr const wchar_t* kFormWindowClass = L"MapswitchForm";
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int kFirstControlId = 100;

std::wstring wide(std::string_view gbk) { return codepage::to_wide(gbk); }

// A button reads '&' as the mark of its access key; captions are plain text.
std::wstring button_caption(std::string_view gbk) {
  std::wstring out;
  for (wchar_t c : wide(gbk)) {
    if (c == L'&') out += c;
    out += c;
  }
  return out;
}

class View : public FormView {
 public:
  explicit View(Form& form) : form_(form) {
    RECT outer{0, 0, form.place().w, form.place().h};
    AdjustWindowRectEx(&outer, kFormStyle, FALSE, 0);
    window_ = CreateWindowExW(0, kFormWindowClass, wide(form.title()).c_str(), kFormStyle,
                              form.place().x, form.place().y, outer.right - outer.left,
                              outer.bottom - outer.top, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    for (const auto& control : form.controls()) add_control(*control);
    // Later controls lie above earlier ones where they overlap (the progress bar over the
    // picture, the labels over their group frame), as the form table orders them.
    for (HWND child : creation_order_) {
      SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    for (const auto& control : form.controls()) control_changed(*control);
  }

  ~View() override {
    if (window_) DestroyWindow(window_);
  }

  void control_changed(const Control& control) override {
    auto found = children_.find(control.name());
    if (found == children_.end()) return;
    HWND child = found->second;
    switch (control.kind()) {
      case ControlKind::PictureBox:
        if (shown_pictures_[child] != control.picture()) {
          shown_pictures_[child] = control.picture();
          show_picture(child, control.picture());
        }
        break;
      case ControlKind::ProgressBar:
        SendMessageW(child, PBM_SETPOS, static_cast<WPARAM>(control.position()), 0);
        break;
      case ControlKind::StatusBar:
        for (std::size_t i = 0; i < control.parts().size(); ++i) {
          SendMessageW(child, SB_SETTEXTW, i, reinterpret_cast<LPARAM>(wide(control.part(i)).c_str()));
        }
        break;
      case ControlKind::Button:
      case ControlKind::GroupBox:
        SetWindowTextW(child, button_caption(control.caption()).c_str());
        break;
      default:
        set_label_text(child, control);
    }
    EnableWindow(child, !control.disabled());
    bool shown = (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) != 0;
    if (shown != control.visible()) ShowWindow(child, control.visible() ? SW_SHOWNA : SW_HIDE);
  }

  void visibility_changed(bool visible) override {
    if (visible) {
      ShowWindow(window_, SW_SHOWNORMAL);
      SetForegroundWindow(window_);
      UpdateWindow(window_);
    } else {
      ShowWindow(window_, SW_HIDE);
    }
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<View*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) {
      LRESULT result = 0;
      if (self->handle(message, wparam, lparam, result)) return result;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

 private:
  bool handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (message) {
      case WM_COMMAND:
        if (HIWORD(wparam) == BN_CLICKED) {
          int index = LOWORD(wparam) - kFirstControlId;
          if (index >= 0 && index < static_cast<int>(form_.controls().size())) {
            form_.click(form_.controls()[index]->name());
          }
          return true;
        }
        return false;
      case WM_CTLCOLORSTATIC:
        // Labels (and the transparent ones) show the window's own background behind their text.
        SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
        SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOWTEXT));
        result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        return true;
      case WM_CLOSE:
        // The form decides; when it may close, it hides its window through visibility_changed.
        form_.request_close();
        return true;
      case WM_NCDESTROY:
        window_ = nullptr;
        return false;
    }
    (void)lparam;
    return false;
  }

  // A label's text is drawn over the window's background: changing it repaints the area it
  // covered, so no longer old text is left behind a shorter new one. A text wider than its place
  // runs on to its right in one line rather than wrap below, as the windows were laid out.
  void set_label_text(HWND label, const Control& control) {
    repaint_behind(label);
    std::wstring text = wide(control.caption());
    SetWindowTextW(label, text.c_str());
    int width = std::max(control.place().w, text_width(label, text));
    SetWindowPos(label, nullptr, 0, 0, width, control.place().h,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    repaint_behind(label);
  }

  void repaint_behind(HWND child) {
    RECT area;
    GetWindowRect(child, &area);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&area), 2);
    RedrawWindow(window_, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }

  static int text_width(HWND child, const std::wstring& text) {
    HDC dc = GetDC(child);
    HGDIOBJ previous = SelectObject(dc, chinese_font());
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, previous);
    ReleaseDC(child, dc);
    return extent.cx;
  }

  // Places in a group box are relative to it; child windows are placed in the client area.
  Rect client_place(const Control& control) const {
    Rect place = control.place();
    if (!control.group().empty()) {
      place.x += form_.control(control.group()).place().x;
      place.y += form_.control(control.group()).place().y;
    }
    return place;
  }

  HWND create_child(const wchar_t* window_class, DWORD style, DWORD ex_style, const Rect& r,
                    int id) {
    return CreateWindowExW(ex_style, window_class, L"", WS_CHILD | WS_CLIPSIBLINGS | style, r.x,
                           r.y, r.w, r.h, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
  }

  HWND create_status_bar(const Control& control, int id) {
    HWND bar = create_child(STATUSCLASSNAMEW, 0, 0, control.place(), id);
    // A status bar docks at the bottom of its window across its whole width, at the height the
    // form gave it.
    SendMessageW(bar, SB_SETMINHEIGHT, static_cast<WPARAM>(control.place().h), 0);
    SendMessageW(bar, WM_SIZE, 0, 0);
    std::vector<int> right_edges;
    int edge = 0;
    for (const StatusPart& part : control.parts()) {
      edge = std::min(edge + part.width, form_.place().w);
      right_edges.push_back(edge);
    }
    SendMessageW(bar, SB_SETPARTS, right_edges.size(), reinterpret_cast<LPARAM>(right_edges.data()));
    return bar;
  }

  void add_control(const Control& control) {
    Rect r = client_place(control);
    int id = kFirstControlId + index_of(control);
    HWND child = nullptr;
    switch (control.kind()) {
      case ControlKind::Button:
        child = create_child(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, r, id);
        break;
      case ControlKind::Label:
      case ControlKind::TransparentLabel:
        child = create_child(L"STATIC", SS_LEFT | SS_NOPREFIX, 0, r, id);
        break;
      case ControlKind::PictureBox:
        child = create_child(kPictureBoxClass, 0, WS_EX_CLIENTEDGE, r, id);
        break;
      case ControlKind::ProgressBar:
        child = create_child(PROGRESS_CLASSW, 0, 0, r, id);
        SendMessageW(child, PBM_SETRANGE32, 0, 100);
        break;
      case ControlKind::GroupBox:
        child = create_child(L"BUTTON", BS_GROUPBOX, 0, r, id);
        break;
      case ControlKind::StatusBar:
        child = create_status_bar(control, id);
        break;
      case ControlKind::Component:
        return;  // nothing to see at run time
    }
    if (!child) return;
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(chinese_font()), FALSE);
    children_[control.name()] = child;
    creation_order_.push_back(child);
  }

  int index_of(const Control& control) const {
    const auto& controls = form_.controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
      if (controls[i].get() == &control) return static_cast<int>(i);
    }
    return 0;
  }

  Form& form_;
  HWND window_ = nullptr;
  std::map<std::string, HWND> children_;
  std::vector<HWND> creation_order_;
  std::map<HWND, std::string> shown_pictures_;
};

}  // namespace

void register_form_window_class() {
  WNDCLASSEXW form_class{};
  form_class.cbSize = sizeof(form_class);
  form_class.lpfnWndProc = View::procedure;
  form_class.hInstance = GetModuleHandleW(nullptr);
  form_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The program's own icon (resource 1, which its build links in), else the system's.
  HICON icon = LoadIconW(form_class.hInstance, MAKEINTRESOURCEW(1));
  form_class.hIcon = icon ? icon : LoadIconW(nullptr, IDI_APPLICATION);
  form_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  form_class.lpszClassName = kFormWindowClass;
  RegisterClassExW(&form_class);
}

std::unique_ptr<FormView> make_view(Form& form) { return std::make_unique<View>(form); }

}  // namespace platform::ui::view
