// How many workers a file gets and which bytes each one fetches.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/task_limits.h"

namespace engine {

inline constexpr int kMostWorkers = kMostThreads;

// Small files get fewer workers than asked for: up to 100 KiB one, up to 500 KiB two, up to
// 2000 KiB three (whole KiB of file_size); larger files keep asked.
std::uint8_t chosen_thread_count(std::int32_t file_size, std::uint8_t asked);

struct SegmentBounds {
  std::int32_t start = 0;
  std::int32_t end = 0;  // inclusive
  std::int32_t length() const { return end - start + 1; }
};
// count equal parts of file_size bytes; the last one also takes the remainder.
std::vector<SegmentBounds> planned_segments(std::int32_t file_size, int count);

// Sets the task's worker count (InitThreadCount) for its FileSize, counts worker 1 as the only
// worker started so far in ActiveThreads (each further worker is counted as it starts), and
// reports the count.
void ChooseThreadCount(int id);

// ChooseThreadCount, then Segments resized to the worker count (the Done of existing entries,
// a resume's progress, stays) and every Start and End set.
void PlanSegments(int id);

}  // namespace engine
