/*
 * Builds the download window from a fixed spec and keeps the loaded form and the program's link in
 * file-level state. The program installs the link with connect_main_window and must call
 * load_download_window before download_window, ShowDownloadWindow or StartDownload, since
 * download_window dereferences the stored pointer unchecked. StartDownload first binds the engine
 * to this window's callbacks, then fills the shared task record from the link's getters and hands
 * it to CreateTask.
 */
#include "download_window/download_window.h"

#include <utility>

#include "download_window/window_link.h"
#include "platform/ui/runtime.h"

using platform::ui::ControlKind;
using platform::ui::Form;
using platform::ui::FormSpec;

namespace {

// Null until load_download_window; posted callback work checks it, download_window does not.
Form* loaded_download_window = nullptr;
// Any member may be empty; each is tested before it is called.
MainWindowLink installed_link;

void show_main_window() {
  if (installed_link.show) installed_link.show();
}

// Closing only hides the window: a running download goes on reporting to it.
bool on_download_window_closing() {
  show_main_window();
  download_window().hide();
  // This false is the answer handed back to the form's on_can_close query, after the main window
  // is shown and this one hidden.
  return false;
}

}  // namespace

// The status bar's six parts are label/value pairs; the callbacks write part 1 (total speed) and
// part 3 (state text).
FormSpec download_window_spec() {
  return {
      "下载窗口",
      "溪石社-专用下载引擎",
      {50, 50, 426, 120},
      false,
      {
          {"按钮1", ControlKind::Button, {328, 8, 72, 26}, "开始下载", true, "", {}},
          {"进度条1", ControlKind::ProgressBar, {8, 10, 312, 24}, "", true, "", {}},
          {"标签1", ControlKind::Label, {8, 42, 72, 24}, "文件总大小：", true, "", {}},
          {"透明标签_总大小",
           ControlKind::TransparentLabel,
           {88, 42, 56, 24},
           "0 MB",
           true,
           "",
           {}},
          {"标签2", ControlKind::Label, {136, 42, 40, 24}, "已下载：", true, "", {}},
          {"透明标签_已下载",
           ControlKind::TransparentLabel,
           {192, 42, 40, 24},
           "0MB",
           true,
           "",
           {}},
          {"标签3", ControlKind::Label, {249, 42, 55, 24}, "下载速度：", true, "", {}},
          {"透明标签_下载速度",
           ControlKind::TransparentLabel,
           {320, 42, 90, 24},
           "0/KS",
           true,
           "",
           {}},
          {"状态条1",
           ControlKind::StatusBar,
           {8, 74, 374, 20},
           "",
           true,
           "",
           {{75, "总下载速度："},
            {75, ""},
            {75, "下载状态："},
            {75, ""},
            {40, "提示："},
            {80, ""}}},
      },
  };
}

Form& load_download_window() {
  Form& form = platform::ui::load_form(download_window_spec());
  // Stored before the handlers are bound, so a click or a posted callback finds the window.
  loaded_download_window = &form;
  form.on_can_close(on_download_window_closing);
  form.on_click("按钮1", StartDownload);
  return form;
}

Form& download_window() { return *loaded_download_window; }

void connect_main_window(MainWindowLink link) { installed_link = std::move(link); }

const MainWindowLink& main_window_link() { return installed_link; }
Form* loaded_download_window_or_null() { return loaded_download_window; }

void ShowDownloadWindow() {
  download_window().show();
  if (installed_link.hide) installed_link.hide();
}

void BindEngineToWindow() {
  if (!installed_link.engine) return;
  // The engine returns 1 and changes nothing once initialised, so calling this on every click
  // binds the callbacks only the first time.
  installed_link.engine->BT_初始化(&download_window(), OnDownloadProgress, OnDownloadState, false);
}

// The task id CreateTask gives back is not kept: refusals reach the window as notifications.
void StartDownload() {
  BindEngineToWindow();
  if (!installed_link.engine || !installed_link.task_spec) return;
  engine::DownloadTaskSpec& spec = *installed_link.task_spec;
  // An empty getter gives an empty URL rather than skipping the task.
  spec.Url = installed_link.selected_pack_url ? installed_link.selected_pack_url() : "";
  // Folder and archive name are joined as they are: a folder "D:\maps" and "\pack.zip" give
  // "D:\maps\pack.zip".
  spec.LocatName =
      (installed_link.map_pack_folder ? installed_link.map_pack_folder() : "") +
      (installed_link.selected_archive_name ? installed_link.selected_archive_name() : "");
  // Every task starts with five threads.
  spec.InitThreadCount = 5;
  spec.Size = 2048;  // the engine raises it to its smallest block
  installed_link.engine->CreateTask(spec);
}
