// The engine's operation table. Each operation that changes a task or waits runs under the one
// rule of engine/operation_guard.h; a refused call returns the operation's failure result.
#include "engine/download_engine.h"

#include <chrono>

#include "engine/autosave_queue.h"
#include "engine/notify.h"
#include "engine/task_files.h"
#include "engine/operation_guard.h"
#include "engine/progress.h"
#include "engine/pump_wait.h"
#include "engine/show_message.h"
#include "engine/task_operations.h"
#include "engine/worker_threads.h"
#include "platform/files/files.h"

namespace engine {

namespace {

// Every task's threads are asked to stop and waited for; nothing is deleted or reported.
void abandon_all_tasks() {
  // Every task is asked to stop before any is waited for, so their threads wind down together
  // rather than one task at a time.
  for (int id = 1; id <= task_count(); ++id) request_stop(id);
  for (int id = 1; id <= task_count(); ++id) join_task_threads(id, WaitStyle::Plain);
  drain_autosaves();  // a save in progress still reads its record
  // Cleared only after the saves are drained, since a queued save reads its task's record.
  clear_task_table();
}

}  // namespace

std::int32_t DownloadEngine::BT_初始化(platform::ui::WindowHandle /*window*/, ProgressCallback progress,
                                       StateCallback state, bool encrypt_url) {
  return run_operation<std::int32_t>(0, [&]() -> std::int32_t {
    // Without both callbacks nothing is initialised and the result is 0.
    if (progress == nullptr || state == nullptr) return 0;
    // A second call returns 1 and keeps the first callbacks and URL setting.
    if (Initialized == 1) return 1;
    Initialized = 1;
    set_encrypt_url(encrypt_url);
    set_callbacks(progress, state);
    start_progress_timer();
    return 1;
  });
}

bool DownloadEngine::Shutdown(platform::ui::WindowHandle /*window: the timer is the engine's*/) {
  return run_operation(false, [&] {
    // Cleared inside the guarded operation, so any later CreateTask is refused with the
    // not-initialised message.
    Initialized = 0;
    abandon_all_tasks();
    return stop_progress_timer();
  });
}

std::int32_t DownloadEngine::CreateTask(const DownloadTaskSpec& spec) {
  return run_operation<std::int32_t>(-1, [&]() -> std::int32_t {
    // Refused with a message and -1 until BT_初始化 has succeeded.
    if (Initialized == 0) {
      ShowMessage(texts::kNotInitialised);
      return -1;
    }
    return operations::create_task(spec);
  });
}

// This and the other read-only queries run without run_operation, so the guard never refuses them.
bool DownloadEngine::IsPathInUse(std::string_view path) const {
  return operations::is_path_in_use(path);
}

std::int32_t DownloadEngine::GetTaskCount() const { return task_count(); }

std::int32_t DownloadEngine::GetDownloadingCount() const {
  std::int32_t downloading = 0;
  // Task ids run from 1 to task_count.
  for (int id = 1; id <= task_count(); ++id) {
    if (runtime_of(id).State == kStateDownloading) ++downloading;
  }
  return downloading;
}

bool DownloadEngine::PauseTask(std::uint8_t id) {
  return run_operation(false, [id] { return operations::pause_task(id); });
}

bool DownloadEngine::IsTaskValid(std::uint8_t id) { return operations::is_task_valid(id); }

bool DownloadEngine::IsTaskRunning(std::uint8_t id) const {
  return operations::is_task_running(id);
}

bool DownloadEngine::ContinueTask(std::uint8_t id) {
  return run_operation(false, [id] { return operations::continue_task(id); });
}

std::int32_t DownloadEngine::ResumeFromConfig(std::string_view target, std::uint8_t id,
                                              std::string_view address) {
  return run_operation<std::int32_t>(
      -1, [&] { return operations::resume_from_config(target, id, address); });
}

bool DownloadEngine::StopTask(std::uint8_t id) {
  return run_operation(false, [id] { return operations::stop_task(id); });
}

std::int32_t DownloadEngine::StopAllTasks() {
  return run_operation<std::int32_t>(0, [] {
    // Counted before the loop; the result is the number of tasks asked to stop, whatever each
    // stop_task returned.
    const std::int32_t count = task_count();
    for (int id = 1; id <= count; ++id) operations::stop_task(static_cast<std::uint8_t>(id));
    return count;
  });
}

bool DownloadEngine::DeleteTaskFiles(std::uint8_t id) {
  return run_operation(false, [id] { return operations::delete_task_files(id); });
}

void DownloadEngine::StartTask(std::uint8_t id) {
  // Returns nothing, so a refused call simply does nothing.
  run_operation([id] { operations::start_task(id); });
}

std::int32_t DownloadEngine::FindFreeTask() const { return find_free_task_id(); }

TaskOutcome DownloadEngine::WaitTask(std::uint8_t id, int max_ms) {
  return run_operation(TaskOutcome{}, [&] {
    constexpr int kPollMs = 10;
    // The deadline is fixed once; a max_ms of 0 checks the task once and returns.
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
    const auto ended = [id] {
      // Free state alone is not enough: a task's threads can still be running after it is marked
      // free.
      return !task_exists(id) || (runtime_of(id).State == kStateFree && !task_threads_alive(id));
    };
    while (!ended() && std::chrono::steady_clock::now() < due) PumpWait(kPollMs);
    TaskOutcome outcome;
    // Checked again, so a task that ended during the last pump counts as ended.
    outcome.ended = ended();
    const LastNotification last = last_notification(id);
    outcome.code = last.code;
    outcome.text = last.text;
    // Once the task is gone only the last notification is filled in; requests and take-overs keep
    // their defaults.
    if (task_exists(id)) {
      outcome.requests = runtime_of(id).Requests;
      outcome.taken_over = runtime_of(id).TakeOvers;
    }
    return outcome;
  });
}

bool DownloadEngine::HasResumeFile(std::string_view target) {
  const std::string temp_name = temp_name_of(target);
  // A resume needs both the temporary file and the config file whose name derives from it.
  return platform::files::is_file(temp_name) && platform::files::is_file(config_name_of(temp_name));
}

void release_engine_state() {
  // Unlike Shutdown, this runs outside run_operation, leaves Initialized as it is, and also clears
  // the callbacks and the URL flag.
  abandon_all_tasks();
  stop_progress_timer();
  set_callbacks(nullptr, nullptr);
  set_encrypt_url(false);
}

}  // namespace engine
