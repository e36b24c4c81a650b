// The engine's two callbacks. They run on the UI thread when the progress timer reports and on a
// worker thread when the download run does; either way the work they do on the window is posted to
// the UI thread, in calling order, so no control is touched from a worker and the completion steps
// cannot race a click on the main window.
#include <utility>

#include "download_window/download_labels.h"
#include "download_window/download_window.h"
#include "download_window/window_link.h"
#include "engine/notify.h"
#include "platform/ui/runtime.h"

using platform::ui::Form;

namespace {

// Runs change on the UI thread against the loaded window, after every change posted before it.
template <typename Change>
void on_window_thread(Change change) {
  platform::ui::post_to_ui([change = std::move(change)] {
    if (Form* window = loaded_download_window_or_null()) change(*window);
  });
}

void run_completion_steps(Form& window) {
  const MainWindowLink& link = main_window_link();
  window.hide();
  if (link.refresh_selection) link.refresh_selection();
  window.set_position("进度条1", 0);
  window.set_caption("透明标签_总大小", "0 MB");
  window.set_caption("透明标签_已下载", "0 MB");
  window.set_caption("透明标签_下载速度", "0/KS");
  window.set_part("状态条1", 1, "KB/S");
  window.set_part("状态条1", 3, "");
  platform::ui::message_box("恭喜您，下载成功 软件界面刷新！", "温馨提示：");
  if (link.show) link.show();
}

}  // namespace

void OnDownloadProgress(std::int32_t, std::int32_t file_size, std::int32_t received, float speed,
                        float percent, float total_speed) {
  using namespace download_labels;
  on_window_thread([total = megabytes_caption(file_size), done = megabytes_caption(received),
                    speed = speed_caption(speed), position = progress_position(percent),
                    total_speed = speed_caption(total_speed)](Form& window) {
    window.set_caption("透明标签_总大小", total);
    window.set_caption("透明标签_已下载", done);
    window.set_caption("透明标签_下载速度", speed);
    window.set_position("进度条1", position);
    window.set_part("状态条1", 1, total_speed);
  });
}

// The notification's texts are not shown: the code alone decides.
void OnDownloadState(std::int32_t, std::int32_t code, std::string_view, std::string_view) {
  const std::optional<std::string_view> text = download_labels::state_text(code);
  if (!text) return;
  on_window_thread([text = std::string(*text), code](Form& window) {
    window.set_part("状态条1", 3, text);
    if (code == engine::kNotifyComplete) run_completion_steps(window);
  });
}
