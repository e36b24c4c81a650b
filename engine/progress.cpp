#include "engine/progress.h"

#include <cmath>
#include <cstdint>

#include "engine/autosave_queue.h"
#include "engine/clock.h"
#include "engine/notify.h"
#include "engine/task_config.h"
#include "engine/task_files.h"
#include "engine/task_table.h"

namespace engine {

namespace {

// R(bytes / seconds / 1024); 0 in the first second of a transfer.
double average_speed(std::int32_t received, std::int32_t start_time) {
  const double elapsed = static_cast<double>(UnixNow()) - start_time;
  return elapsed == 0 ? 0 : round_to_cents(received / elapsed / 1024);
}

// The sum is kept as a 32-bit float after every addition, as the report carries floats.
float total_speed() {
  float total = 0;
  for (int id = 1; id <= task_count(); ++id) {
    const TaskRuntime& runtime = runtime_of(id);
    if (runtime.ActiveThreads > 0) {
      total = static_cast<float>(total + average_speed(runtime.AlreadySize, runtime.StartTime));
    }
  }
  return std::fabs(total) <= 1e-7 ? -1.0f : total;
}

// At every third whole percent, and not before any byte arrived. A report that finds the run
// past a third it never reported on (a fast link moves several percent a second) saves as the
// report on that third would have: otherwise a quick download might never be saved at all.
bool autosave_due(float percent, std::atomic<int>& reported_third) {
  if (percent <= 1e-7) return false;
  const double whole = std::floor(percent);
  const int third = static_cast<int>(whole / 3);
  const int before = reported_third.exchange(third);
  return std::fabs(std::fmod(whole, 3)) <= 1e-7 || (before >= 0 && third > before);
}

}  // namespace

void autosave_progress(int id) {
  TaskRuntime& runtime = runtime_of(id);
  // Under the lock the finish takes: a save either ends before the finish begins or not at all.
  std::lock_guard lock(runtime.SaveMutex);
  if (runtime.AutosaveClosed) return;
  SaveTaskConfig(config_name_of(locat_name_of(id)), id);
}

double round_to_cents(double x) { return std::round(x * 100) / 100; }

void start_progress_timer() { start_engine_tick(kProgressIntervalMs, ProgressTick); }

bool stop_progress_timer() { return stop_engine_tick(); }

void ProgressTick() {
  for (int id = 1; id <= task_count(); ++id) {
    const TaskRuntime& runtime = runtime_of(id);
    const std::int32_t state = runtime.State;
    if (state == kStateDownloading || (state == kStateError && runtime.ActiveThreads > 0)) {
      NotifyProgress(id);
    }
  }
}

void NotifyProgress(int id) {
  const float total = total_speed();
  TaskRuntime& runtime = runtime_of(id);
  const std::int32_t file_size = runtime.FileSize;
  const std::int32_t received = runtime.AlreadySize;
  const float percent =
      file_size == 0 ? 0.0f : static_cast<float>(round_to_cents(static_cast<double>(received) / file_size * 100));
  if (autosave_due(percent, runtime.ReportedThird)) queue_autosave(id);
  const float speed = static_cast<float>(average_speed(received, runtime.StartTime));
  if (const ProgressCallback callback = current_progress_callback()) {
    callback(id, file_size, received, speed, percent, total);
  }
}

}  // namespace engine
