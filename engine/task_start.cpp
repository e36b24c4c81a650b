// Starting a download: CreateTask's checks and its resume-or-fresh decision, StartTask, and the
// resume from a task's configuration file.
#include <algorithm>
#include <string>

#include "base/gbk_bytes.h"

#include "engine/clock.h"
#include "engine/notify.h"
#include "engine/show_message.h"
#include "engine/target_file.h"
#include "engine/task_config.h"
#include "engine/task_files.h"
#include "engine/task_limits.h"
#include "engine/task_operations.h"
#include "engine/worker_threads.h"
#include "platform/files/file_lock.h"
#include "platform/files/files.h"
#include "platform/files/random_access_file.h"
#include "web/gbk_text.h"

namespace engine::operations {

namespace {

// The engine's copy of a client's spec: texts end at their first zero byte, and the values a
// fresh start depends on are brought into range.
DownloadTaskSpec normalised_copy(const DownloadTaskSpec& spec) {
  DownloadTaskSpec copy;
  copy.Url = base::gbk::until_zero(spec.Url);
  copy.DownUrl = base::gbk::until_zero(spec.DownUrl);
  copy.LocatName = base::gbk::until_zero(spec.LocatName);
  copy.ExtraHeaders = base::gbk::until_zero(spec.ExtraHeaders);
  if (web::gbk::trim_spaces(copy.DownUrl).empty()) copy.DownUrl = "/";
  constexpr std::uint8_t kDefaultThreads = 3;
  copy.InitThreadCount = spec.InitThreadCount == 0             ? kDefaultThreads
                         : spec.InitThreadCount > kMostThreads ? std::uint8_t{kMostThreads}
                                                               : spec.InitThreadCount;
  constexpr std::int32_t kDefaultBlock = 20480;
  copy.Size = spec.Size < kSmallestBlock ? kDefaultBlock : std::min(spec.Size, kLargestBlock);
  copy.ReadWaitMs = std::clamp(spec.ReadWaitMs, 0, kLongestReadWaitMs);
  return copy;
}

// Too short, or a "//" behind the scheme's own (from the 8th byte on).
bool address_is_bad(std::string_view url) {
  constexpr std::size_t kAfterScheme = 7;
  return url.size() < kShortestUrl || web::gbk::find(url, "//", kAfterScheme) != web::gbk::npos;
}

// Puts the client's task record into a released entry, once the threads of its last run have
// returned.
void reuse_entry(int id, const DownloadTaskSpec& spec) {
  TaskRuntime& runtime = runtime_of(id);
  runtime.State = kStateReset;  // claimed: nobody else takes it while we wait
  join_task_threads(id, WaitStyle::KeepWindowsResponsive);
  edit_spec(id, [&spec](DownloadTaskSpec& entry) { entry = spec; });
  runtime.AlreadyTime = 0;
  runtime.StartTime = 0;
  runtime.FileSize = 0;
  runtime.AlreadySize = 0;
  runtime.ActiveThreads = 0;
}

// An empty temporary file is only the claim of a run that never wrote (see claim_temp_file).
bool temp_file_has_bytes(const std::string& temp_name) {
  return platform::files::regular_file_size(temp_name) > 0;
}

}  // namespace

bool claim_temp_file(std::uint8_t id, const std::string& temp_name) {
  TaskRuntime& runtime = runtime_of(id);
  // The claim is a file, so the folders it lies in come first.
  make_folders_of(temp_name);
  platform::files::FileLock::Result result = platform::files::FileLock::Result::Unusable;
  std::unique_ptr<platform::files::FileLock> claim =
      platform::files::FileLock::acquire(temp_name, result);
  if (!claim) {
    runtime.State = kStateError;
    if (result == platform::files::FileLock::Result::Busy) {
      NotifyState(kNoTaskId, kNotifyError, texts::kPathBusy);
    } else {
      NotifyState(id, kNotifyError, std::string(texts::kTempFileUnusable) + temp_name);
    }
    ReleaseTask(id);
    return false;
  }
  std::lock_guard lock(runtime.ThreadsMutex);
  runtime.TempFileLock = std::move(claim);
  return true;
}

std::int32_t create_task(const DownloadTaskSpec& client_spec) {
  const DownloadTaskSpec spec = normalised_copy(client_spec);
  if (address_is_bad(spec.Url)) {
    NotifyState(kNoTaskId, kNotifyError, texts::kBadAddress);
    return -2;
  }
  // A task before its size probe still runs under the target's own name. A second task for the
  // same file would share its temporary file, and whichever finished last would delete the file
  // the other had just completed: a double click on a start button lost the download.
  if (is_claimed(spec.LocatName)) {
    NotifyState(kNoTaskId, kNotifyError, texts::kPathBusy);
    return -3;
  }
  int id = find_free_task_id();
  if (id == -1) {
    id = append_task(spec);
    if (id == -1) {
      NotifyState(kNoTaskId, kNotifyError, texts::kTableFull);
      return -1;
    }
  } else {
    reuse_entry(id, spec);
  }
  TaskRuntime& runtime = runtime_of(id);
  runtime.State = kStateStarting;

  const std::string& target = spec.LocatName;
  const std::string temp_name = temp_name_of(target);
  // First of all: a run of another process may own these files, and nothing of them is touched
  // unless this run holds the temporary file.
  if (!claim_temp_file(static_cast<std::uint8_t>(id), temp_name)) return -3;
  if (platform::files::exists(config_name_of(temp_name)) && temp_file_has_bytes(temp_name)) {
    return resume_from_config(target, static_cast<std::uint8_t>(id), spec.Url);
  }
  // Either leftover alone cannot be resumed. An existing target stays until the finished download
  // is renamed over it, so a download that fails loses no file the user had. The temporary file
  // is emptied rather than deleted: the claim stays on it.
  {
    std::lock_guard lock(runtime.ThreadsMutex);
    runtime.TempFileLock->truncate();
  }
  platform::files::delete_file(config_name_of(temp_name));
  NotifyState(id, kNotifyCreated, std::string(texts::kCreatedPrefix) + std::to_string(id));
  start_task(static_cast<std::uint8_t>(id));
  return id;
}

void start_task(std::uint8_t id) {
  if (!task_exists(id)) {
    NotifyState(id, kNotifyError, texts::kBadTaskIdOnStart);
    return;
  }
  // A run whose threads still live already has a worker 1 (a second one would write the same
  // segment twice), or its last worker is about to complete the pause.
  if (task_threads_alive(id)) return;
  TaskRuntime& runtime = runtime_of(id);
  if (is_pause_state(runtime.State)) {
    complete_pause(id);
    return;
  }
  join_task_threads(id, WaitStyle::KeepWindowsResponsive);  // handles of an earlier run
  // No thread of an earlier run is left to count itself out.
  runtime.ActiveThreads = 0;
  runtime.StopRequested = false;
  open_autosave(runtime);
  renew_abort_signal(id);
  if (!launch_worker(id, 1)) {
    runtime.State = kStateError;
    NotifyState(id, kNotifyError, texts::kNoThread);
    ReleaseTask(id);
  }
}

std::int32_t resume_from_config(std::string_view target, std::uint8_t id,
                                std::string_view address) {
  // A task whose threads still run must not have its record reloaded under them.
  if (!is_task_running(id) || task_threads_alive(id)) {
    NotifyState(id, kNotifyError, texts::kResumeBadState);
    return -1;
  }
  TaskRuntime& runtime = runtime_of(id);
  const std::string temp_name = temp_name_of(target);
  if (!LoadTaskConfig(config_name_of(temp_name), id)) {
    // Whatever the file named, the task is about this target; and a resume file that cannot be
    // used must not block the target for ever: without it the next start begins afresh.
    edit_spec(id, [&temp_name](DownloadTaskSpec& spec) { spec.LocatName = temp_name; });
    runtime.State = kStateError;
    NotifyState(id, kNotifyError, texts::kResumeBadConfig);
    platform::files::delete_file(config_name_of(temp_name));
    ReleaseTask(id);
    return -1;
  }
  NotifyState(id, kNotifyInfo, texts::kResuming);
  runtime.StartTime = UnixNow() - runtime.AlreadyTime;
  if (!platform::files::exists(locat_name_of(id))) {
    NotifyState(id, kNotifyError, texts::kResumeFileMissing);
    ReleaseTask(id);
    return -1;
  }
  edit_spec(id, [address](DownloadTaskSpec& spec) { spec.Url = address; });
  start_task(id);
  return id;
}

}  // namespace engine::operations
