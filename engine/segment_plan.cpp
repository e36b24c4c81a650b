/*
 * Fixes a task's worker count from its file size and splits the file into one contiguous byte
 * range per worker. PlanSegments applies both to the task's Segments and resets its request
 * counters.
 */
#include "engine/segment_plan.h"

#include <string>

#include "engine/end_game.h"
#include "engine/notify.h"
#include "engine/run_texts.h"
#include "engine/task_table.h"

namespace engine {

std::uint8_t chosen_thread_count(std::int32_t file_size, std::uint8_t asked) {
  const std::int32_t kib = file_size / 1024;
  if (kib <= 100) return 1;
  if (kib <= 500) return 2;
  if (kib <= 2000) return 3;
  // E.g. 150,000 bytes is 146 KiB, so 2 workers whatever was asked; a large file asked for 0 gets
  // 1.
  return asked == 0 ? 1 : asked;
}

std::vector<SegmentBounds> planned_segments(std::int32_t file_size, int count) {
  std::vector<SegmentBounds> plan(count > 0 ? count : 0);
  if (plan.empty()) return plan;
  const std::int32_t length = file_size / count;
  for (int i = 0; i < count; ++i) {
    plan[i].start = length * i;
    plan[i].end = length * (i + 1) - 1;
  }
  // E.g. 1000 bytes in 3 gives 0-332, 333-665 and 666-998, and the remainder of 1 makes the last
  // 666-999.
  plan.back().end += file_size % count;
  return plan;
}

void ChooseThreadCount(int id) {
  TaskRuntime& runtime = runtime_of(id);
  std::uint8_t count = 0;
  // The count is written back into the spec, so PlanSegments reads the chosen one.
  edit_spec(id, [&](DownloadTaskSpec& spec) {
    spec.InitThreadCount = chosen_thread_count(runtime.FileSize, spec.InitThreadCount);
    count = spec.InitThreadCount;
  });
  // Only worker 1 runs yet: counting the others before they exist would keep a task whose
  // worker 1 fails early from ever reaching 0 and being released.
  runtime.ActiveThreads = 1;
  NotifyState(id, kNotifyThreadInfo, std::string(texts::kThreadCount) + std::to_string(count));
}

void PlanSegments(int id) {
  ChooseThreadCount(id);
  TaskRuntime& runtime = runtime_of(id);
  const std::vector<SegmentBounds> plan =
      planned_segments(runtime.FileSize, spec_of(id).InitThreadCount);
  runtime.Segments.resize(plan.size());
  for (std::size_t i = 0; i < plan.size(); ++i) {
    runtime.Segments[i].Start = plan[i].start;
    runtime.Segments[i].End = plan[i].end;
  }
  plan_limits(runtime);
  // Counters of a previous run start again from 0.
  runtime.Requests = 0;
  runtime.TakeOvers = 0;
}

}  // namespace engine
