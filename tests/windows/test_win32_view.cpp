// The Win32 view of a form: the native controls show what the model holds, a button's click and
// a window's close request reach the form, and the native loop serves posts in posting order and
// the window timers. Needs a desktop with a display (under Wine, the one on_wine_desktop.sh makes).
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "download_window/download_window.h"
#include "platform/codepage/utf16.h"
#include "platform/ui/runtime.h"

namespace ui = platform::ui;

namespace {

std::wstring wide(const std::string& gbk) {
  std::u16string text = platform::codepage::gbk_to_utf16(gbk);
  return {text.begin(), text.end()};
}

HWND form_window(const ui::Form& form) {
  return FindWindowW(L"MapswitchForm", wide(form.title()).c_str());
}

// The child of a window class with that text (the first one when text is null).
HWND child(HWND parent, const wchar_t* window_class, const std::wstring* text = nullptr) {
  return FindWindowExW(parent, nullptr, window_class, text ? text->c_str() : nullptr);
}

std::wstring status_part(HWND bar, int part) {
  wchar_t buffer[512] = {};
  SendMessageW(bar, SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

class Win32ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::reset_model_runtime();
    ui::init_runtime(ui::Backend::Native);
  }
  void TearDown() override { ui::reset_model_runtime(); }

  // Serves events until the condition holds; a bound on the rounds, not a time limit.
  template <class Condition>
  bool serve_until(Condition condition) {
    for (int round = 0; round < 500 && !condition(); ++round) ui::wait_for_events(10);
    return condition();
  }
};

TEST_F(Win32ViewTest, NativeControlsShowTheModel) {
  ui::Form& form = ui::load_form(main_window_spec());
  HWND window = form_window(form);
  ASSERT_NE(window, nullptr) << "no window titled as the main window";

  // Every button caption of the form, GBK in the model, is the control's text.
  for (const auto& control : form.controls()) {
    if (control->kind() != ui::ControlKind::Button || control->caption().empty()) continue;
    std::wstring caption = wide(control->caption());
    EXPECT_NE(child(window, L"BUTTON", &caption), nullptr) << control->caption();
  }
  form.set_caption("按钮11", "备份 & 还原");
  std::wstring escaped = L"备份 && 还原";  // '&' is no access-key mark in a caption
  HWND action = child(window, L"BUTTON", &escaped);
  ASSERT_NE(action, nullptr);

  form.set_caption("标签6", "默认地图");
  std::wstring label = L"默认地图";
  EXPECT_NE(child(window, L"STATIC", &label), nullptr);

  HWND bar = child(window, STATUSCLASSNAMEW);
  ASSERT_NE(bar, nullptr);
  form.set_part("状态条1", 1, "已选择默认地图");
  EXPECT_EQ(status_part(bar, 0), L"提示信息：");
  EXPECT_EQ(status_part(bar, 1), L"已选择默认地图");

  HWND progress = child(window, PROGRESS_CLASSW);
  ASSERT_NE(progress, nullptr);
  EXPECT_FALSE(GetWindowLongW(progress, GWL_STYLE) & WS_VISIBLE);
  form.set_visible("进度条1", true);
  form.set_position("进度条1", 150);
  EXPECT_TRUE(GetWindowLongW(progress, GWL_STYLE) & WS_VISIBLE);
  EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 100);

  form.set_disabled("按钮11", true);
  EXPECT_FALSE(IsWindowEnabled(action));
  form.set_disabled("按钮11", false);
  EXPECT_TRUE(IsWindowEnabled(action));

  EXPECT_FALSE(IsWindowVisible(window));
  form.show();
  EXPECT_TRUE(IsWindowVisible(window));
  form.hide();
  EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(Win32ViewTest, ClicksAndCloseRequestsReachTheForm) {
  ui::Form& form = ui::load_form(download_window_spec());
  HWND window = form_window(form);
  ASSERT_NE(window, nullptr);
  int clicks = 0;
  bool may_close = false;
  int close_requests = 0;
  form.on_click("按钮1", [&] { ++clicks; });
  form.on_can_close([&] {
    ++close_requests;
    return may_close;
  });
  form.show();
  std::wstring start = L"开始下载";
  HWND button = child(window, L"BUTTON", &start);
  ASSERT_NE(button, nullptr);
  SendMessageW(button, BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);

  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(close_requests, 1);
  EXPECT_TRUE(IsWindowVisible(window)) << "a refused close hid the window";
  may_close = true;
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(close_requests, 2);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_NE(form_window(form), nullptr) << "closing destroyed the window instead of hiding it";
}

// Posts from several threads, each thread's in its own order, served by the native loop.
TEST_F(Win32ViewTest, PostsFromOtherThreadsRunInPostingOrderOnTheUiThread) {
  constexpr int kThreads = 4, kPostsEach = 500;
  std::vector<int> next(kThreads, 0);
  int served = 0;
  bool in_order = true, on_ui_thread = true;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPostsEach; ++i) {
        ui::post_to_ui([&, t, i] {
          in_order = in_order && next[t] == i;
          on_ui_thread = on_ui_thread && ui::on_ui_thread();
          next[t] = i + 1;
          ++served;
        });
      }
    });
  }
  for (std::thread& poster : posters) poster.join();
  EXPECT_TRUE(serve_until([&] { return served == kThreads * kPostsEach; })) << served;
  EXPECT_TRUE(in_order);
  EXPECT_TRUE(on_ui_thread);
}

// Timers repeat until killed, a killed one stops, and posts are served while a timer is armed.
TEST_F(Win32ViewTest, WindowTimersRepeatUntilKilled) {
  ui::Form& form = ui::load_form(download_window_spec());
  int ticks = 0, other_ticks = 0;
  ui::set_timer(&form, 1, 15, [&] {
    if (++ticks == 3) ui::kill_timer(&form, 1);
  });
  ui::set_timer(&form, 2, 1000 * 1000, [&] { ++other_ticks; });
  bool posted = false;
  ui::post_to_ui([&] { posted = true; });
  EXPECT_TRUE(serve_until([&] { return ticks == 3 && posted; }));
  for (int round = 0; round < 5; ++round) ui::wait_for_events(20);
  EXPECT_EQ(ticks, 3) << "a killed timer went on";
  EXPECT_EQ(other_ticks, 0);
  EXPECT_TRUE(ui::kill_timer(&form, 2));
}

}  // namespace
