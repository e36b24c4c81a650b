// Shows the main window's and the download window's forms in the system's own windows, for a
// script that photographs and clicks them. Every event that arrives is one line on standard
// output (UTF-8), so the script sees clicks, timer ticks, posts and message boxes come through:
//   - a pack button: the preview, the progress bar over it and the status text change;
//   - the action button (按钮11): the main window hides and the download window shows;
//   - the download window's start button: its completion box, then the main window again;
//   - closing the main window ends the program with code 0.
// A window timer fills the download window's bar, and a worker thread posts numbered calls
// that must arrive in posting order.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/main_window.h"
#include "download_window/download_window.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/runtime.h"

namespace ui = platform::ui;

namespace {

constexpr int kPosts = 500;

void report(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void report_gbk(const std::string& prefix, const std::string& gbk) {
  report(prefix + platform::codepage::gbk_to_utf8(gbk));
}

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void report_clicks(ui::Form& form) {
  for (const auto& control : form.controls()) {
    if (control->kind() != ui::ControlKind::Button) continue;
    std::string name = control->name();
    form.on_click(name, [name] { report_gbk("click ", name); });
  }
}

// Bound before report_clicks: a control's first handler is the one that runs, so these stand in
// for the plain report on the buttons that do more.
void bind_main_window(ui::Form& main, ui::Form& download, const std::string& preview) {
  main.on_click("按钮9", [&main, preview] {
    report_gbk("click ", "按钮9");
    main.set_picture("图片框1", preview);
    main.set_visible("进度条1", true);
    main.set_position("进度条1", 60);
    main.set_caption("标签6", "默认地图");
    main.set_caption("标签8", "已选择");
    main.set_part("状态条1", 1, "已选择默认地图，可以一键修改");
    main.set_caption("按钮11", "一键下载");
  });
  main.on_click("按钮11", [&main, &download] {
    report_gbk("click ", "按钮11");
    download.show();
    main.hide();
  });
  main.on_can_close([] {
    report("closing");
    ui::end_program(0);
    return true;
  });
}

void bind_download_window(ui::Form& main, ui::Form& download) {
  download.on_click("按钮1", [&main, &download] {
    report_gbk("click ", "按钮1");
    download.set_part("状态条1", 3, "下载完成");
    ui::message_box("恭喜您，下载成功 软件界面刷新！", "温馨提示：");
    report("box dismissed");
    download.hide();
    main.show();
  });
}

// The download window's bar fills in steps of ten, one step per tick, then its timer is killed.
void start_filling(ui::Form& download) {
  static int position = 0;
  ui::set_timer(&download, 1, 30, [&download] {
    position += 10;
    download.set_position("进度条1", position);
    download.set_caption("透明标签_已下载", std::to_string(position / 10) + "MB");
    if (position >= 100) {
      ui::kill_timer(&download, 1);
      report("timer done");
    }
  });
}

void post_numbered_calls() {
  static int next_expected = 0;
  static bool in_order = true;
  std::thread([] {
    for (int i = 0; i < kPosts; ++i) {
      ui::post_to_ui([i] {
        if (!ui::on_ui_thread() || i != next_expected) in_order = false;
        next_expected = i + 1;
        if (i == kPosts - 1) report(in_order ? "posts in order" : "posts out of order");
      });
    }
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: forms_on_screen PREVIEW.jpg\n", stderr);
    return 2;
  }
  std::string preview = read_file(argv[1]);
  if (preview.empty()) {
    std::fprintf(stderr, "forms_on_screen: cannot read %s\n", argv[1]);
    return 2;
  }
  if (!ui::display_available()) {
    std::fputs("forms_on_screen: no desktop to show windows on\n", stderr);
    return 1;
  }
  ui::init_runtime(ui::Backend::Native);
  ui::Form& main = ui::load_form(main_window_spec());
  ui::Form& download = ui::load_form(download_window_spec());
  bind_main_window(main, download, preview);
  bind_download_window(main, download);
  report_clicks(main);
  report_clicks(download);
  main.set_caption("按钮11", "一键备份");
  main.set_part("状态条1", 1, "请选择地图包");
  download.set_caption("透明标签_总大小", "10 MB");
  download.set_part("状态条1", 1, "0 KB/S");
  ui::start_form(main);
  ui::start_form(download);
  report("shown");
  start_filling(download);
  post_numbered_calls();
  ui::run_message_loop();
  return ui::recorded_exit_code();
}
