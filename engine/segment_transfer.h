// A worker's transfer of its segment: blocks of the task's Size read from its answer and written
// at the segment's offsets in the temporary file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/worker_context.h"

namespace engine {

// The file name of a path without its folder and without its extension.
std::string FileTitleOf(std::string_view path);

// The length of the short last block of a segment: its length modulo the block size (0 when
// the block size is 0).
std::int32_t tail_length(std::int32_t segment_length, std::int32_t block_size);

// Whether a read of count bytes may go on: a whole block, or the segment's tail.
inline bool read_accepted(std::int64_t count, std::int32_t block_size, std::int32_t tail) {
  return count == block_size || count == tail;
}

// Runs the transfer until the segment is complete, the task pauses or stops, or the transfer
// fails (State 98). The worker has left (ActiveThreads) when this returns.
void transfer_segment(WorkerContext& worker);

}  // namespace engine
