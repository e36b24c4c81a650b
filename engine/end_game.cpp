#include "engine/end_game.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace engine {

namespace {

std::int32_t position_of(const SegmentRecord& range) { return range.Start + range.Done; }

std::int32_t left_of(const SegmentRecord& range) { return range.Limit - position_of(range); }

// Bytes of range beyond its read in flight: what a helper could take.
std::int32_t takeable(const SegmentRecord& range) {
  return range.Limit - std::max(range.Reserved, position_of(range));
}

std::int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What the range's worker has moved per second since it took the range; nothing for a planned
// segment whose worker has not started.
double owner_rate(const SegmentRecord& range, std::int64_t now) {
  if (!range.Owned) return 0;
  const double seconds = static_cast<double>(now - range.OwnedSinceUs) / 1e6;
  return seconds > 0 ? (range.Done - range.DoneWhenOwned) / seconds : 0;
}

template <typename Visit>
void for_each_range(TaskRuntime& runtime, Visit visit) {
  for (SegmentRecord& segment : runtime.Segments) visit(segment);
  for (SegmentRecord& piece : runtime.Pieces) visit(piece);
}

}  // namespace

void plan_limits(TaskRuntime& runtime) {
  std::lock_guard lock(runtime.EndGameMutex);
  std::sort(runtime.Pieces.begin(), runtime.Pieces.end(),
            [](const SegmentRecord& a, const SegmentRecord& b) { return a.Start < b.Start; });
  for (SegmentRecord& segment : runtime.Segments) {
    SegmentRecord* before = &segment;
    for (SegmentRecord& piece : runtime.Pieces) {
      if (piece.Start <= segment.Start || piece.Start > segment.End) continue;
      before->Limit = piece.Start;
      before = &piece;
    }
    before->Limit = segment.End + 1;
  }
  // A piece's request asks up to its End; a planned segment keeps its End, as the first request
  // of its worker asks up to it.
  for (SegmentRecord& piece : runtime.Pieces) piece.End = piece.Limit - 1;
  for_each_range(runtime, [](SegmentRecord& range) {
    range.Reserved = 0;
    range.Owned = false;
  });
}

std::int32_t reserve_read(TaskRuntime& runtime, SegmentRecord& range, std::int32_t block_size) {
  std::lock_guard lock(runtime.EndGameMutex);
  const std::int32_t wanted = std::clamp(left_of(range), 0, std::max(block_size, 1));
  range.Reserved = position_of(range) + wanted;
  return wanted;
}

std::int32_t bytes_left(TaskRuntime& runtime, const SegmentRecord& range) {
  std::lock_guard lock(runtime.EndGameMutex);
  return left_of(range);
}

bool cut_short(TaskRuntime& runtime, const SegmentRecord& range) {
  std::lock_guard lock(runtime.EndGameMutex);
  return range.Limit <= range.End;
}

void set_owned(TaskRuntime& runtime, SegmentRecord& range, bool owned) {
  std::lock_guard lock(runtime.EndGameMutex);
  range.Owned = owned;
  range.Reserved = position_of(range);
  range.OwnedSinceUs = now_us();
  range.DoneWhenOwned = range.Done;
}

std::int64_t end_game_threshold(std::int32_t block_size, double round_trip_s, double bytes_per_s) {
  const double in_two_round_trips = 2 * round_trip_s * bytes_per_s;
  return std::max<std::int64_t>(2 * std::int64_t{block_size},
                                static_cast<std::int64_t>(in_two_round_trips));
}

SegmentRecord* take_over(TaskRuntime& runtime, std::int32_t block_size, double round_trip_s,
                         bool& later) {
  std::lock_guard lock(runtime.EndGameMutex);
  later = false;
  for (const SegmentRecord& segment : runtime.Segments) {
    if (!segment.Owned && left_of(segment) > 0) later = true;
  }
  for (SegmentRecord& piece : runtime.Pieces) {
    if (!piece.Owned && left_of(piece) > 0) {
      piece.Owned = true;
      piece.Reserved = position_of(piece);
      piece.OwnedSinceUs = now_us();
      piece.DoneWhenOwned = piece.Done;
      return &piece;
    }
  }
  // Ranges in transfer, and planned segments whose worker has not started yet: workers start
  // apart, and a worker that is done should not idle while a whole segment waits. That worker's
  // first request still asks for its whole segment; it stops at the split like any owner.
  SegmentRecord* largest = nullptr;
  auto consider = [&largest](SegmentRecord& range) {
    if (!largest || takeable(range) > takeable(*largest)) largest = &range;
  };
  for (SegmentRecord& segment : runtime.Segments) consider(segment);
  for (SegmentRecord& piece : runtime.Pieces) {
    if (piece.Owned) consider(piece);
  }
  if (!largest) return nullptr;
  const std::int64_t now = now_us();
  if (takeable(*largest) <= end_game_threshold(block_size, round_trip_s, owner_rate(*largest, now))) {
    return nullptr;
  }
  // The back half, from a block boundary of the segment (a range's Start is one), so both
  // sides keep whole blocks and the resume file's counts stay what reads can make.
  const std::int64_t block = std::max(block_size, 1);
  const std::int64_t from = std::max(largest->Reserved, position_of(*largest));
  const std::int64_t middle = from + (largest->Limit - from) / 2 - largest->Start;
  const std::int64_t split = largest->Start + (middle + block - 1) / block * block;
  if (split >= largest->Limit || split < from) return nullptr;
  SegmentRecord& piece = runtime.Pieces.emplace_back();
  piece.Start = static_cast<std::int32_t>(split);
  piece.End = largest->Limit - 1;
  piece.Limit = largest->Limit;
  piece.Reserved = piece.Start;
  piece.Owned = true;
  piece.OwnedSinceUs = now;
  largest->Limit = static_cast<std::int32_t>(split);
  ++runtime.TakeOvers;
  return &piece;
}

bool all_ranges_complete(TaskRuntime& runtime) {
  std::lock_guard lock(runtime.EndGameMutex);
  bool complete = true;
  for_each_range(runtime, [&complete](SegmentRecord& range) {
    if (left_of(range) != 0) complete = false;
  });
  return complete;
}

std::vector<PieceProgress> piece_progress(TaskRuntime& runtime) {
  std::lock_guard lock(runtime.EndGameMutex);
  std::vector<PieceProgress> pieces;
  for (const SegmentRecord& piece : runtime.Pieces) {
    const WrittenProgress progress = written_progress(piece);
    if (progress.done > 0) pieces.push_back({piece.Start, progress});
  }
  return pieces;
}

}  // namespace engine
