// mapswitch-dl [options] URL FILE: downloads URL into FILE with the program's own engine. Ctrl-C
// pauses (the resume file is kept) and running the same command again resumes; a second Ctrl-C
// ends the program at once.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/file_argument.h"
#include "cli/options.h"
#include "cli/progress_report.h"
#include "engine/download_engine.h"
#include "engine/notify.h"
#include "platform/codepage/codepage.h"
#include "platform/console/console.h"
#include "platform/ui/runtime.h"

namespace {

enum ExitCode { kComplete = 0, kFailed = 1, kUsage = 2, kPaused = 3 };

// How often the client looks at Ctrl-C while it waits for the engine.
constexpr int kWaitSliceMs = 100;

std::atomic<int> interrupts{0};
std::mutex report_mutex;
cli::ProgressReport* report = nullptr;
std::int64_t reported_file_size = 0;  // the engine's size of the remote file, from its progress
std::string last_text;                // GBK, the last state text

void on_signal(int) { interrupts.fetch_add(1); }

void on_progress(std::int32_t, std::int32_t file_size, std::int32_t received, float speed,
                 float percent, float) {
  std::lock_guard lock(report_mutex);
  reported_file_size = file_size;
  report->progress(cli::progress_text(file_size, received, speed, percent));
}

void on_state(std::int32_t, std::int32_t, std::string_view, std::string_view text) {
  std::lock_guard lock(report_mutex);
  last_text = std::string(text);
  report->state(text);
}

void say(const std::string& utf8_line) {
  std::lock_guard lock(report_mutex);
  report->always(utf8_line);
}

// A second Ctrl-C ends the program at once, whatever the engine is waiting for (a pause whose
// workers sit in a slow read, a resume that looks up a share link); what a later run can resume
// from is only what is on the disk already.
void end_at_second_interrupt(const std::string& target) {
  std::thread([target] {
    while (interrupts.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool resumable = engine::DownloadEngine::HasResumeFile(target);
    say(resumable ? "interrupted again: ended at once; run the same command again to resume"
                  : "interrupted again: ended at once; nothing was saved to resume from");
    std::fflush(stderr);
    std::_Exit(resumable ? kPaused : kFailed);
  }).detach();
}

// Complete only when FILE is there with the size the server named: the engine's word alone is
// not taken for it.
int completed(const cli::Options& options) {
  std::error_code failed;
  const std::filesystem::path file = cli::path_of_utf8(options.file);
  const bool regular = std::filesystem::is_regular_file(file, failed);
  const std::uintmax_t size = regular ? std::filesystem::file_size(file, failed) : 0;
  std::int64_t expected = 0;
  {
    std::lock_guard lock(report_mutex);
    expected = reported_file_size;
  }
  if (regular && !failed && expected > 0 && size == static_cast<std::uintmax_t>(expected)) {
    return kComplete;
  }
  say("download failed: reported complete, but " + options.file +
      (regular ? " has " + std::to_string(size) + " bytes instead of " + std::to_string(expected)
               : " is not there"));
  return kFailed;
}

int run(const cli::Options& options, const engine::DownloadTaskSpec& spec) {
  platform::ui::init_runtime(platform::ui::Backend::ModelOnly);
  engine::DownloadEngine engine;
  engine.BT_初始化(nullptr, on_progress, on_state);
  end_at_second_interrupt(spec.LocatName);

  const std::int32_t id = engine.CreateTask(spec);
  engine::TaskOutcome outcome;
  if (id > 0) {
    bool pause_asked = false;
    while (!(outcome = engine.WaitTask(static_cast<std::uint8_t>(id), kWaitSliceMs)).ended) {
      if (interrupts.load() > 0 && !pause_asked) {
        pause_asked = true;
        engine.PauseTask(static_cast<std::uint8_t>(id));
      }
    }
  }
  engine.Shutdown(nullptr);
  if (!options.quiet || options.report_requests) {
    say(std::to_string(outcome.requests) + " ranged requests, " + std::to_string(outcome.taken_over) +
        " of them taking over a range");
  }
  if (outcome.code == engine::kNotifyComplete) return completed(options);
  if (outcome.code == engine::kNotifyPaused) {
    if (engine.HasResumeFile(spec.LocatName)) {
      say("paused; run the same command again to resume");
      return kPaused;
    }
    say("interrupted: nothing was saved to resume from");
    return kFailed;
  }
  std::lock_guard lock(report_mutex);
  report->always("download failed: " + platform::codepage::gbk_to_utf8(last_text));
  return kFailed;
}

int usage_error(const std::string& error) {
  std::fprintf(stderr, "mapswitch-dl: %s\n%s", error.c_str(), cli::kUsage);
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = platform::console::command_line_arguments(argc, argv);
  if (cli::asks_for_help(arguments)) {
    std::fputs(cli::kUsage, stdout);
    return kComplete;
  }
  if (cli::asks_for_version(arguments)) {
    // The build gives the version (the project's, in CMake), so there is one number to change.
    std::printf("mapswitch-dl %s\n", MAPSWITCH_VERSION);
    return kComplete;
  }
  std::string error;
  const std::optional<cli::Options> options = cli::parse_options(arguments, error);
  if (!options) return usage_error(error);

  // Everything the engine is given is checked before anything is touched.
  engine::DownloadTaskSpec spec;
  const std::optional<std::string> url = cli::exact_gbk(options->url);
  const std::optional<std::string> page = cli::exact_gbk(options->page);
  const std::optional<std::string> headers = cli::exact_gbk(options->extra_headers);
  if (!url) return usage_error("URL holds characters without a GBK form; percent-encode them: " + options->url);
  if (!page) return usage_error("-e holds characters without a GBK form; percent-encode them: " + options->page);
  if (!headers) return usage_error("-H holds characters without a GBK form");
  const std::optional<std::string> target = cli::engine_path_of(options->file, error);
  if (!target) return usage_error(error);
  spec.Url = *url;
  spec.DownUrl = *page;
  spec.LocatName = *target;
  spec.Size = options->block_size;
  spec.ReadWaitMs = options->read_wait_ms;
  spec.InitThreadCount = static_cast<std::uint8_t>(options->threads);
  spec.ExtraHeaders = *headers;

  cli::ProgressReport progress_report(options->quiet, platform::console::error_stream_is_terminal());
  report = &progress_report;
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  return run(*options, spec);
}
