// The end game: a worker whose own range is done takes over the back half of the largest range
// still in transfer with a ranged request of its own, and that range's worker stops where the
// helper began. Equal fixed segments would end when the unluckiest one ends; this way every
// connection stays busy until nothing worth splitting is left.
//
// The hand-over is race-free because every read is reserved first: under the task's
// EndGameMutex a worker records how far its next read may go (Reserved), and a helper splits
// only beyond that, on a block boundary of the segment. So the block in flight when the limit
// moves always ends at or before the new limit, the owner never writes past it, and each byte
// is written and counted by exactly one worker.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/task_table.h"
#include "engine/written_checksum.h"

namespace engine {

// Sets every range's Limit: a planned segment ends where its first piece begins (a resume's
// pieces), or after its End; each piece ends where the next one in its segment begins. No
// range is owned afterwards. Only while no worker of the task runs.
void plan_limits(TaskRuntime& runtime);

// The bytes the next read of range may ask for (at most block_size), recorded as in flight;
// 0 when the range has reached its limit.
std::int32_t reserve_read(TaskRuntime& runtime, SegmentRecord& range, std::int32_t block_size);

// Bytes of range from its progress to its limit.
std::int32_t bytes_left(TaskRuntime& runtime, const SegmentRecord& range);

// Whether a helper took over the back of range, so its worker ended before the range's End.
bool cut_short(TaskRuntime& runtime, const SegmentRecord& range);

// Marks range as transferred by a worker now (or no longer): only such ranges are split.
void set_owned(TaskRuntime& runtime, SegmentRecord& range, bool owned);

// Bytes that make a split worth a request: two blocks, and what the range's own connection moves
// in two round trips (the new request's first byte comes a round trip later, and its
// connection starts slowly). round_trip_s is what the helper measured on its own request,
// bytes_per_s the range's rate since its worker took it.
std::int64_t end_game_threshold(std::int32_t block_size, double round_trip_s, double bytes_per_s);

// A range for a worker with nothing left of its own, owned by the caller from then on: a piece
// nobody transfers (a resume's), else the back half of the largest range in transfer, or of a
// planned segment whose worker has not started, that has more left beyond its read in flight
// than its threshold (end_game_threshold with the helper's round_trip_s). nullptr when there is
// none; then later is set when a planned segment still waits for its worker to start (its bytes
// may be worth taking once they are in transfer).
SegmentRecord* take_over(TaskRuntime& runtime, std::int32_t block_size, double round_trip_s,
                         bool& later);

// Whether every byte of the file is counted by some range.
bool all_ranges_complete(TaskRuntime& runtime);

// What the resume file keeps of the pieces: those with bytes, each with its progress read as a
// matching pair.
struct PieceProgress {
  std::int32_t start = 0;
  WrittenProgress progress;
};
std::vector<PieceProgress> piece_progress(TaskRuntime& runtime);

}  // namespace engine
