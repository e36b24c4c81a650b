// Pausing, continuing and stopping a task, and the reads they rest on.
#include <string>

#include "engine/clock.h"
#include "engine/notify.h"
#include "engine/progress.h"
#include "engine/task_config.h"
#include "engine/task_files.h"
#include "engine/task_operations.h"
#include "engine/worker_threads.h"
#include "platform/files/files.h"

namespace engine::operations {

bool is_task_valid(std::uint8_t id) {
  if (!task_exists(id)) {
    NotifyState(id, kNotifyError, texts::kBadTaskId);
    return false;
  }
  return runtime_of(id).State != kStateFree;
}

bool is_task_running(std::uint8_t id) {
  if (!task_exists(id)) return false;
  const std::int32_t state = runtime_of(id).State;
  return !is_pause_state(state) && state != kStateFree;
}

bool is_path_in_use(std::string_view path) {
  const std::string temp_name = temp_name_of(path);
  for (int id = 1; id <= task_count(); ++id) {
    if (locat_name_of(id) == temp_name) return true;
  }
  return false;
}

bool is_claimed(std::string_view path) {
  const std::string temp_name = temp_name_of(path);
  for (int id = 1; id <= task_count(); ++id) {
    // Read once: worker 1 appends the suffix at any moment, and a name read before and after it
    // would match neither form.
    const std::string name = locat_name_of(id);
    if (name == temp_name || (name == path && runtime_of(id).State != kStateFree)) return true;
  }
  return false;
}

bool pause_task(std::uint8_t id) {
  if (!is_task_valid(id)) return false;
  if (!is_task_running(id)) {
    NotifyState(id, kNotifyPaused, texts::kPaused);
    return true;
  }
  NotifyState(id, kNotifyThreadInfo, texts::kPausing);
  if (request_pause(runtime_of(id))) interrupt_preparation(id);
  return true;
}

// A valid task that is not running has a pause asked for. Restarting its workers in the middle
// of that pause would leave segments without a worker, so the pause is let complete first (its
// last worker saves the resume file and releases the task; without workers it completes here),
// and the task is then taken up again under the same id from the file just saved.
bool continue_task(std::uint8_t id) {
  if (!is_task_valid(id)) return false;
  if (is_task_running(id)) return true;
  TaskRuntime& runtime = runtime_of(id);
  const DownloadTaskSpec paused = spec_of(id);
  const std::uint32_t releases = runtime.Releases;
  join_task_threads(id, WaitStyle::KeepWindowsResponsive);
  if (runtime.Releases == releases) complete_pause(id);
  if (runtime.State != kStateFree) return false;

  edit_spec(id, [&paused](DownloadTaskSpec& spec) { spec = paused; });
  runtime.State = kStateStarting;
  const std::string target = target_of(paused.LocatName);
  if (!platform::files::exists(temp_name_of(target))) {
    runtime.State = kStateError;
    NotifyState(id, kNotifyError, texts::kContinueFileMissing);
    ReleaseTask(id);
    return false;
  }
  if (!claim_temp_file(id, temp_name_of(target))) return false;
  NotifyState(id, kNotifyContinuing, texts::kContinuing);
  return resume_from_config(target, id, paused.Url) == id;
}

bool stop_task(std::uint8_t id) {
  if (!task_exists(id)) {
    NotifyState(id, kNotifyError, texts::kBadTaskId);
    return false;
  }
  if (!is_task_running(id)) return true;
  TaskRuntime& runtime = runtime_of(id);
  const std::uint32_t releases = runtime.Releases;
  request_stop(id);
  join_task_threads(id, WaitStyle::KeepWindowsResponsive);
  if (runtime.Releases != releases) return true;  // the run ended before it saw the request

  NotifyProgress(id);
  // No autosave, made off this thread, may write the resume file again once it is deleted.
  close_autosave(runtime);
  const std::string locat_name = locat_name_of(id);
  platform::files::delete_file(locat_name);
  platform::files::delete_file(config_name_of(locat_name));
  NotifyState(id, kNotifyStopped, texts::kStopped);
  ReleaseTask(id);
  return true;
}

bool delete_task_files(std::uint8_t id) {
  if (!task_exists(id)) {
    NotifyState(id, kNotifyError, texts::kBadTaskId);
    return false;
  }
  const std::string locat_name = locat_name_of(id);
  platform::files::delete_file(config_name_of(locat_name));
  return platform::files::delete_file(locat_name);
}

void complete_pause(std::uint8_t id) {
  TaskRuntime& runtime = runtime_of(id);
  runtime.AlreadyTime = UnixNow() - runtime.StartTime;
  NotifyState(id, kNotifyPaused, texts::kPaused);
  SaveTaskConfig(config_name_of(locat_name_of(id)), id);
  ReleaseTask(id);
}

}  // namespace engine::operations
