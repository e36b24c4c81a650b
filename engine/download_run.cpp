#include "engine/download_run.h"

#include <chrono>
#include <thread>

#include "engine/clock.h"
#include "engine/end_game.h"
#include "engine/finished_file_check.h"
#include "engine/notify.h"
#include "engine/progress.h"
#include "engine/pump_wait.h"
#include "engine/range_request.h"
#include "engine/run_texts.h"
#include "engine/segment_plan.h"
#include "engine/segment_transfer.h"
#include "engine/size_probe.h"
#include "engine/target_file.h"
#include "engine/task_config.h"
#include "engine/task_files.h"
#include "engine/worker_context.h"
#include "engine/worker_threads.h"
#include "platform/files/files.h"
#include "platform/files/random_access_file.h"

namespace engine {

namespace {

constexpr int kWorkerSpacingMs = 200;
constexpr int kStopPollMs = 10;

std::string numbered(std::string_view text, std::int32_t number) {
  return std::string(text) + std::to_string(number);
}

void fail_preparation(std::uint8_t id, std::int32_t code, const std::string& text) {
  runtime_of(id).State = kStateError;
  NotifyState(id, code, text);
  ReleaseTask(id);
}

// Size, temporary file. False when the task has ended (released, or a stop took over).
bool prepare_task(std::uint8_t id) {
  TaskRuntime& runtime = runtime_of(id);
  NotifyState(id, kNotifyInfo, texts::kProbing);
  DownloadTaskSpec spec = spec_of(id);
  const auto probe_abort = preparation_abort_signal(id);
  const std::int32_t size = ProbeFileSize(spec.Url, spec.DownUrl, probe_abort.get());
  edit_spec(id, [&spec](DownloadTaskSpec& entry) {
    entry.Url = spec.Url;
    entry.DownUrl = spec.DownUrl;
  });
  runtime.FileSize = size;
  if (runtime.StopRequested) return false;
  if (is_pause_state(runtime.State)) {
    // Paused before anything was on disk: there is nothing to resume from, so nothing is saved.
    NotifyState(id, kNotifyPaused, texts::kPaused);
    ReleaseTask(id);
    return false;
  }
  if (size == -1) {
    fail_preparation(id, kNotifyProbeFailed, std::string(texts::kProbeFailed));
    return false;
  }
  NotifyState(id, kNotifyInfo, texts::kCreatingFile);
  if (!spec.LocatName.ends_with(kTempSuffix)) {
    spec.LocatName.append(kTempSuffix);
    edit_spec(id, [&spec](DownloadTaskSpec& entry) { entry.LocatName = spec.LocatName; });
  }
  // A temporary file with bytes is kept as it is; an empty one is only this run's claim.
  if (platform::files::regular_file_size(spec.LocatName) > 0) return true;
  if (CreateTargetFile(spec.LocatName, size) != 1) {
    fail_preparation(id, kNotifyError,
                     numbered(texts::kCreateFailed, size) + std::string(texts::kCreateFailedName) +
                         spec.LocatName);
    return false;
  }
  NotifyState(id, kNotifyInfo, texts::kFileCreated);
  return true;
}

bool needs_preparation(std::uint8_t id) {
  return runtime_of(id).FileSize < 1 || !platform::files::exists(locat_name_of(id));
}

// Waits the spacing between two starts, leaving early when the task is stopped.
void space_out_start(const TaskRuntime& runtime) {
  for (int waited = 0; waited < kWorkerSpacingMs && !runtime.StopRequested;
       waited += kStopPollMs) {
    PumpWait(kStopPollMs);
  }
}

// Workers 2..n, each counted in ActiveThreads before it exists. A worker that cannot be started
// leaves its segment undone, so the run ends as an error and can be resumed.
void start_further_workers(std::uint8_t id) {
  TaskRuntime& runtime = runtime_of(id);
  const int count = static_cast<int>(runtime.Segments.size());
  for (int number = 2; number <= count; ++number) {
    if (runtime.StopRequested || !task_exists(id)) return;
    ++runtime.ActiveThreads;
    if (!launch_worker(id, number)) {
      --runtime.ActiveThreads;
      runtime.State = kStateError;
      NotifyState(id, kNotifyError, texts::kNoThread);
      return;
    }
    // Only between two starts: the starter counts as a worker until it leaves, so a wait after
    // the last start would hold back the finish of a run that is done sooner.
    if (number < count) space_out_start(runtime);
  }
}

// False when the finished file could not take its final name; the resume file then stays, so
// the next start finds every segment done and tries the rename again.
bool put_finished_file_in_place(std::uint8_t id) {
  const std::string locat_name = locat_name_of(id);
  if (!locat_name.ends_with(kTempSuffix)) return true;
  // On the disk before it gets its final name, so a crash never leaves a final file with holes.
  platform::files::sync_file_data(locat_name);
  // Over the old file in one step: there is never a moment without a file under the final name
  // that another run could mistake for its own.
  if (!platform::files::rename_file(locat_name, target_of(locat_name))) return false;
  platform::files::delete_file(config_name_of(locat_name));
  return true;
}

// Ends a run whose bytes are worthless: nothing is kept, so the next start begins afresh.
void discard_run(std::uint8_t id, std::string_view text) {
  close_autosave(runtime_of(id));  // no save may bring the resume file back
  const std::string locat_name = locat_name_of(id);
  platform::files::delete_file(config_name_of(locat_name));
  platform::files::delete_file(locat_name);
  NotifyState(id, kNotifyError, text);
  ReleaseTask(id);
}

std::string kept_digest(TaskRuntime& runtime) {
  std::lock_guard lock(runtime.ValidatorMutex);
  return runtime.Digest;
}

// The last worker's part: the task's outcome.
void finish_task(std::uint8_t id) {
  TaskRuntime& runtime = runtime_of(id);
  if (runtime.StopRequested) return;  // the stopping side deletes the files and releases
  std::int32_t state = runtime.State;
  if (state == kStateError && runtime.RemoteChanged) {
    // Bytes of the old file must not be completed with bytes of the new one.
    discard_run(id, texts::kRemoteChanged);
    return;
  }
  // A segment left short without an error is no complete file; its progress is kept for a resume.
  if (!is_pause_state(state) && state != kStateError && !all_ranges_complete(runtime)) {
    runtime.State = state = kStateError;
  }
  if (is_pause_state(state) || state == kStateError) {
    runtime.AlreadyTime = UnixNow() - runtime.StartTime;
    SaveTaskConfig(config_name_of(locat_name_of(id)), id);
    if (state == kStateError) {
      NotifyState(id, kNotifyError, texts::kNoResource);
      PumpWait(30);
    } else {
      NotifyState(id, kNotifyPaused, texts::kPaused);
    }
    ReleaseTask(id);
    return;
  }
  PumpWait(30);
  // After this no autosave can write the resume file again beside the finished file, nor
  // one that a discarded run has just deleted.
  close_autosave(runtime);
  // Complete only when the file is what the server named: its size, and its digest when one was
  // announced.
  switch (check_finished_file(locat_name_of(id), runtime.FileSize, kept_digest(runtime),
                              [&runtime] { return !runtime.StopRequested; })) {
    case FinishedFile::Verified:
      break;
    case FinishedFile::Abandoned:
      return;  // stopped meanwhile: the stopping side finishes the task
    case FinishedFile::WrongSize:
      discard_run(id, texts::kSizeMismatch);
      return;
    case FinishedFile::WrongDigest:
      discard_run(id, texts::kDigestMismatch);
      return;
  }
  if (!put_finished_file_in_place(id)) {
    const std::string locat_name = locat_name_of(id);
    runtime.State = kStateError;
    runtime.AlreadyTime = UnixNow() - runtime.StartTime;
    SaveTaskConfig(config_name_of(locat_name), id);
    NotifyState(id, kNotifyError, std::string(texts::kRenameFailed) + target_of(locat_name));
    ReleaseTask(id);
    return;
  }
  NotifyProgress(id);
  NotifyState(id, kNotifyComplete, texts::kComplete);
  ReleaseTask(id);
}

bool request_segment(WorkerContext& worker);

// Workers 2..n are started 200 ms apart by a thread of their own, so worker 1 receives meanwhile
// instead of waiting for the last start. The starter counts in ActiveThreads until it is done,
// so no worker that leaves before it takes itself for the last; should its own leaving make
// the count 0, it finishes the task.
void start_others_beside(WorkerContext& worker) {
  const std::uint8_t id = worker.id();
  TaskRuntime& runtime = worker.runtime();
  if (runtime.Segments.size() < 2) return;
  ++runtime.ActiveThreads;
  const bool started = launch_task_thread(id, [id, &runtime] {
    start_further_workers(id);
    if (runtime.ActiveThreads.fetch_sub(1) == 1) finish_task(id);
  });
  if (!started) {
    --runtime.ActiveThreads;
    start_further_workers(id);
  }
}

// A worker's part once its task is prepared and planned: request, start of the others (worker
// 1), transfer. The worker has left when this returns.
void run_segment(WorkerContext& worker) {
  const std::uint8_t id = worker.id();
  TaskRuntime& runtime = worker.runtime();
  const std::int32_t number = worker.number();
  // A segment that a resume finds complete (up to the pieces taken from it) has no byte left to
  // ask for, so it costs no request.
  if (bytes_left(runtime, worker.segment()) > 0 && !request_segment(worker)) return;
  std::int32_t no_start = 0;
  runtime.StartTime.compare_exchange_strong(no_start, UnixNow());
  if (number == 1) {
    NotifyState(id, kNotifyInfo, numbered(texts::kStarted, id));
    // A pause that came first stands: the further workers are then not started, and the saved
    // resume file keeps their progress as it was.
    if (mark_downloading(runtime)) start_others_beside(worker);
  }
  transfer_segment(worker);
}

// The worker's connection and its accepted request; false when the worker has left instead.
bool request_segment(WorkerContext& worker) {
  const std::uint8_t id = worker.id();
  const std::int32_t number = worker.number();
  if (!OpenRangeConnection(worker)) {
    worker.leave();
    NotifyState(id, kNotifyError, numbered(texts::kConnectFailedOfThread, number));
    return false;
  }
  NotifyState(id, kNotifyInfo, numbered(texts::kConnected, number));
  const SegmentRecord& segment = worker.segment();
  if (!SendRangeRequest(worker, segment.Start + segment.Done)) {
    worker.leave();
    if (!worker.stop_requested()) {
      NotifyState(id, kNotifyError, numbered(texts::kRequestFailedOfThread, number));
    }
    return false;
  }
  NotifyState(id, kNotifyInfo, numbered(texts::kRequested, number));
  return true;
}

}  // namespace

void DownloadWorker(std::string argument) {
  const WorkerArgument parsed = parse_worker_argument(argument);
  if (parsed.task_id == 0 || parsed.worker_number < 1 || !task_exists(parsed.task_id)) return;
  const std::uint8_t id = parsed.task_id;
  TaskRuntime& runtime = runtime_of(id);
  // Only worker 1 prepares: a further worker that found its file gone would otherwise probe and
  // release a task whose other workers still run; its own transfer reports the missing file.
  if (parsed.worker_number == 1 && needs_preparation(id)) {
    if (!prepare_task(id)) return;
  }
  if (runtime.ActiveThreads == 0) PlanSegments(id);
  if (parsed.worker_number > static_cast<std::int32_t>(runtime.Segments.size())) return;

  WorkerContext worker(id, parsed.worker_number);
  run_segment(worker);
  const bool last = worker.leave() == 0;
  CloseRangeConnection(worker);
  if (last) finish_task(id);
}

}  // namespace engine
