// mapswitch-dl [options] URL FILE: downloads URL into FILE with the program's own engine. Ctrl-C
// pauses (the resume file is kept) and running the same command again resumes.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/progress_report.h"
#include "engine/download_engine.h"
#include "engine/notify.h"
#include "engine/task_table.h"
#include "platform/codepage/codepage.h"
#include "platform/console/console.h"
#include "platform/files/files.h"
#include "platform/ui/runtime.h"

namespace {

enum ExitCode { kComplete = 0, kFailed = 1, kUsage = 2, kPaused = 3 };

std::atomic<bool> interrupted{false};
std::mutex report_mutex;
cli::ProgressReport* report = nullptr;
std::int32_t last_code = 0;
std::string last_text;  // GBK

void on_signal(int) { interrupted = true; }

void on_progress(std::int32_t, std::int32_t file_size, std::int32_t received, float speed,
                 float percent, float) {
  std::lock_guard lock(report_mutex);
  report->progress(cli::progress_text(file_size, received, speed, percent));
}

void on_state(std::int32_t, std::int32_t code, std::string_view, std::string_view text) {
  std::lock_guard lock(report_mutex);
  last_code = code;
  last_text = std::string(text);
  report->state(text);
}

// The Windows-style path the engine addresses FILE by.
// A path object reads a narrow text in the system's code page, not as UTF-8: the UTF-8 forms go
// in and out explicitly.
std::string engine_path_of(const std::string& file) {
  std::error_code error;
  const std::filesystem::path given(std::u8string(file.begin(), file.end()));
  const std::filesystem::path absolute = std::filesystem::absolute(given, error);
  const std::u8string host = absolute.lexically_normal().u8string();
  return platform::files::windows_path(std::string(host.begin(), host.end()));
}

int run(const cli::Options& options) {
  platform::ui::init_runtime(platform::ui::Backend::ModelOnly);
  static const int window_identity = 0;
  const auto window = reinterpret_cast<platform::ui::WindowHandle>(&window_identity);
  engine::DownloadEngine engine;
  engine.BT_初始化(window, on_progress, on_state);

  engine::DownloadTaskSpec spec;
  spec.Url = platform::codepage::utf8_to_gbk(options.url);
  spec.DownUrl = platform::codepage::utf8_to_gbk(options.page);
  spec.LocatName = engine_path_of(options.file);
  spec.Size = options.block_size;
  spec.InitThreadCount = static_cast<std::uint8_t>(options.threads);
  spec.ExtraHeaders = platform::codepage::utf8_to_gbk(options.extra_headers);

  const std::int32_t id = engine.CreateTask(spec);
  int result = kFailed;
  if (id > 0) {
    bool pause_asked = false;
    while (engine::runtime_of(id).State != engine::kStateFree) {
      platform::ui::wait_for_events(100);
      if (interrupted && !pause_asked) {
        pause_asked = true;
        engine.PauseTask(static_cast<std::uint8_t>(id));
      }
    }
    std::lock_guard lock(report_mutex);
    result = last_code == engine::kNotifyComplete ? kComplete
             : last_code == engine::kNotifyPaused ? kPaused
                                                  : kFailed;
  }
  engine.Shutdown(window);

  std::lock_guard lock(report_mutex);
  if (result == kPaused) {
    report->always("paused; run the same command again to resume");
  } else if (result == kFailed) {
    report->always("download failed: " + platform::codepage::gbk_to_utf8(last_text));
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<cli::Options> options =
      cli::parse_options(platform::console::command_line_arguments(argc, argv), error);
  if (!options) {
    std::fprintf(stderr, "mapswitch-dl: %s\n%s", error.c_str(), cli::kUsage);
    return kUsage;
  }
  cli::ProgressReport progress_report(options->quiet, platform::console::error_stream_is_terminal());
  report = &progress_report;
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  return run(*options);
}
