// Reads and deflates the files to pack on worker threads and hands the results back in order.
//
// A file of up to 2 MiB is one piece, deflated whole by libdeflate. A larger file is cut into
// chunks, each an independent piece of one raw deflate stream: primed with the 32 KiB before it
// and ending on a byte boundary (a sync flush), the last one finishing the stream, so the pieces
// simply follow each other in the archive and their CRCs combine into the entry's. An entry whose
// start does not shrink at the fastest level, or a small file whose deflated form does not shrink,
// is stored instead: random data comes out no smaller, only later. The bytes in flight are
// bounded, so memory stays flat however large the tree is.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/zip/source_tree.h"

namespace platform::zip {

struct Chunk {
  bool ok = false;        // false when the file could not be read as far as its listed size
  bool changed = false;   // the file was written to since it was listed
  bool stored = false;    // the entry is stored, not deflated; the same for all its chunks
  std::string bytes;      // deflated, or as read for a stored entry
  std::uint32_t crc = 0;  // of the uncompressed bytes
  std::uint64_t length = 0;  // uncompressed
};

class ChunkPipeline {
 public:
  // entries must outlive the pipeline. always_store[i] stores entry i without trying to deflate.
  ChunkPipeline(const std::vector<SourceEntry>& entries, const std::vector<bool>& always_store);
  ~ChunkPipeline();
  ChunkPipeline(const ChunkPipeline&) = delete;
  ChunkPipeline& operator=(const ChunkPipeline&) = delete;

  // How many chunks entry i is cut into (none for a folder).
  std::size_t chunk_count(std::size_t entry) const;
  // The next chunk in entry order; blocks until a worker has it ready.
  Chunk next();

 private:
  enum class Method { Undecided, Deflate, Store };
  struct Job {
    std::size_t entry;
    std::uint64_t offset;
    std::uint64_t length;
    bool whole;  // the entire file in one piece
    bool last;
  };
  struct Slot {
    bool ready = false;
    Chunk chunk;
  };
  class Worker;

  void work();
  bool may_take_next_job() const;

  const std::vector<SourceEntry>& entries_;
  std::vector<Job> jobs_;
  std::vector<std::size_t> chunk_counts_;
  std::vector<Slot> slots_;
  std::vector<Method> methods_;  // per entry, set by its first chunk

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_job_ = 0;    // the next job a worker takes
  std::size_t next_taken_ = 0;  // the next chunk next() hands out
  std::uint64_t bytes_in_flight_ = 0;  // of jobs taken and not yet handed out
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace platform::zip
