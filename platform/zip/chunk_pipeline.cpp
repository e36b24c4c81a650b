#include "platform/zip/chunk_pipeline.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>

#include "platform/files/file_status.h"

namespace platform::zip {
namespace {

// libdeflate's level 4 takes half the time of level 6 for archives about 1 % larger.
constexpr int kLevel = 4;
constexpr std::uint64_t kWholeFileLimit = 2 << 20;  // larger files go in chunks, so memory stays small
constexpr std::uint64_t kChunkSize = 1 << 20;
constexpr std::size_t kDictionarySize = 32 * 1024;  // deflate's window
constexpr std::size_t kMaxChunksInFlight = 64;
constexpr std::uint64_t kMaxBytesInFlight = 6 << 20;
// A quick look at a file's start (fastest level) tells random or packed data, which deflating
// whole would only grow, before the real work is spent on it.
constexpr std::size_t kProbeSize = 16 * 1024;
constexpr int kProbeLevel = 1;

// Deflating pays only when it saves more than this share.
bool shrank_enough(std::size_t packed, std::uint64_t length) {
  return packed > 0 && packed <= length * 98 / 100;
}

}  // namespace

// One thread's deflaters and buffers, kept across its jobs.
class ChunkPipeline::Worker {
 public:
  Worker()
      : compressor_(libdeflate_alloc_compressor(kLevel)), prober_(libdeflate_alloc_compressor(kProbeLevel)) {
    ready_ = compressor_ && prober_ && deflateInit2(&stream_, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Worker() {
    if (compressor_) libdeflate_free_compressor(compressor_);
    if (prober_) libdeflate_free_compressor(prober_);
    deflateEnd(&stream_);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Reads the job's bytes (with the window before them when deflating a later chunk) and checks
  // the file still is as listed.
  bool read(const SourceEntry& entry, const Job& job, bool with_window, Chunk& chunk) {
    files::ReadableFile file(entry.host_path, false);
    if (!file.is_open()) return false;
    window_ = with_window ? static_cast<std::size_t>(std::min<std::uint64_t>(kDictionarySize, job.offset)) : 0;
    input_.resize(window_ + job.length);
    bool read = file.read_at(job.offset - window_, input_.size(), input_.data());
    files::FileStatus status = file.status();
    chunk.changed = status.kind != files::FileStatus::File || !(stamp_of(status) == entry.stamp);
    chunk.length = job.length;
    chunk.crc = libdeflate_crc32(0, input_.data() + window_, job.length);
    return read;
  }

  void store(Chunk& chunk) {
    chunk.stored = true;
    chunk.bytes.assign(input_, window_);
  }

  // Whether the start of what was read shrinks at the fastest level: random or packed data, which
  // deflating would only grow, is told before the real work is spent on it. Short files are
  // simply deflated and judged by the result.
  bool looks_compressible() {
    std::size_t length = input_.size() - window_;
    if (length <= 2 * kProbeSize) return true;
    probe_.resize(libdeflate_deflate_compress_bound(prober_, kProbeSize));
    std::size_t probed =
        libdeflate_deflate_compress(prober_, input_.data() + window_, kProbeSize, probe_.data(), probe_.size());
    return shrank_enough(probed, kProbeSize);
  }

  // The whole file as one deflate stream; stored when that does not pay.
  bool deflate_whole(Chunk& chunk) {
    chunk.bytes.resize(libdeflate_deflate_compress_bound(compressor_, input_.size()));
    std::size_t packed = libdeflate_deflate_compress(compressor_, input_.data(), input_.size(),
                                                     chunk.bytes.data(), chunk.bytes.size());
    if (!shrank_enough(packed, input_.size())) {
      store(chunk);
    } else {
      chunk.bytes.resize(packed);
    }
    return true;
  }

  // A piece of the entry's stream: primed with the window, ends with a sync flush or the end.
  bool deflate_piece(bool last, Chunk& chunk) {
    if (deflateReset(&stream_) != Z_OK) return false;
    if (window_ > 0 && deflateSetDictionary(&stream_, reinterpret_cast<const Bytef*>(input_.data()),
                                            static_cast<uInt>(window_)) != Z_OK) {
      return false;
    }
    std::size_t length = input_.size() - window_;
    std::string& out = chunk.bytes;
    out.resize(deflateBound(&stream_, static_cast<uLong>(length)) + 64);
    stream_.next_in = reinterpret_cast<Bytef*>(input_.data() + window_);
    stream_.avail_in = static_cast<uInt>(length);
    stream_.next_out = reinterpret_cast<Bytef*>(out.data());
    stream_.avail_out = static_cast<uInt>(out.size());
    for (;;) {
      int rc = deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
      if (rc == Z_STREAM_ERROR) return false;
      bool complete = last ? rc == Z_STREAM_END : stream_.avail_in == 0 && stream_.avail_out != 0;
      if (complete) break;
      std::size_t used = out.size() - stream_.avail_out;  // out of room: grow and go on
      out.resize(out.size() * 2);
      stream_.next_out = reinterpret_cast<Bytef*>(out.data() + used);
      stream_.avail_out = static_cast<uInt>(out.size() - used);
    }
    out.resize(out.size() - stream_.avail_out);
    return true;
  }

  bool ready() const { return ready_; }

 private:
  libdeflate_compressor* compressor_;
  libdeflate_compressor* prober_;
  z_stream stream_{};
  bool ready_ = false;
  std::string input_;
  std::string probe_;
  std::size_t window_ = 0;
};

ChunkPipeline::ChunkPipeline(const std::vector<SourceEntry>& entries, const std::vector<bool>& always_store)
    : entries_(entries), chunk_counts_(entries.size(), 0), methods_(entries.size(), Method::Undecided) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].is_folder) continue;
    if (always_store[i] || entries[i].size == 0) methods_[i] = Method::Store;
    std::uint64_t size = entries[i].size;
    bool whole = size <= kWholeFileLimit;
    std::uint64_t offset = 0;
    do {
      std::uint64_t length = whole ? size : std::min(kChunkSize, size - offset);
      jobs_.push_back({i, offset, length, whole, offset + length == size});
      ++chunk_counts_[i];
      offset += length;
    } while (offset < size);
  }
  slots_.resize(jobs_.size());
  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, jobs_.size()));
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

ChunkPipeline::~ChunkPipeline() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::size_t ChunkPipeline::chunk_count(std::size_t entry) const { return chunk_counts_[entry]; }

Chunk ChunkPipeline::next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return slots_[next_taken_].ready; });
  Chunk chunk = std::move(slots_[next_taken_].chunk);
  slots_[next_taken_].chunk = Chunk{};
  bytes_in_flight_ -= jobs_[next_taken_].length;
  ++next_taken_;
  lock.unlock();
  changed_.notify_all();
  return chunk;
}

// The chunk next() waits for may always be taken, so the budget never stalls the pipeline.
bool ChunkPipeline::may_take_next_job() const {
  if (next_job_ >= jobs_.size()) return false;
  if (next_job_ == next_taken_) return true;
  return next_job_ < next_taken_ + kMaxChunksInFlight &&
         bytes_in_flight_ + jobs_[next_job_].length <= kMaxBytesInFlight;
}

void ChunkPipeline::work() {
  Worker worker;
  for (;;) {
    std::size_t index;
    Method method;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || may_take_next_job(); });
      if (stopping_) break;
      index = next_job_++;
      bytes_in_flight_ += jobs_[index].length;
      const Job& job = jobs_[index];
      // A later chunk follows its entry's first in how it is packed; that one was taken earlier.
      if (job.offset > 0) {
        changed_.wait(lock, [&] { return stopping_ || methods_[job.entry] != Method::Undecided; });
        if (stopping_) break;
      }
      method = methods_[job.entry];
    }
    const Job& job = jobs_[index];
    Chunk chunk;
    chunk.ok = worker.ready() && worker.read(entries_[job.entry], job, method != Method::Store && !job.whole, chunk);
    if (method == Method::Undecided) {
      method = chunk.ok && worker.looks_compressible() ? Method::Deflate : Method::Store;
      if (!job.whole) {  // the entry's later chunks wait for this
        std::lock_guard lock(mutex_);
        methods_[job.entry] = method;
      }
      changed_.notify_all();
    }
    if (chunk.ok) {
      if (method == Method::Store) {
        worker.store(chunk);
      } else if (job.whole) {
        chunk.ok = worker.deflate_whole(chunk);
      } else {
        chunk.ok = worker.deflate_piece(job.last, chunk);
      }
    }
    {
      std::lock_guard lock(mutex_);
      slots_[index].chunk = std::move(chunk);
      slots_[index].ready = true;
    }
    changed_.notify_all();
  }
}

}  // namespace platform::zip
