#include "engine/segment_transfer.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/end_game.h"
#include "engine/notify.h"
#include "engine/pump_wait.h"
#include "engine/range_request.h"
#include "engine/run_texts.h"
#include "engine/written_checksum.h"
#include "platform/files/random_access_file.h"
#include "web/gbk_text.h"

namespace engine {

namespace {

std::string thread_text(std::int32_t number, std::string_view after) {
  return std::string(texts::kThread) + std::to_string(number) + std::string(after);
}

void report_segment_done(const WorkerContext& worker) {
  NotifyState(worker.id(), kNotifyThreadInfo,
              thread_text(worker.number(), texts::kSegmentDone) +
                  std::to_string(worker.segment().Done.load()));
}

std::function<bool()> pause_asked(const TaskRuntime& runtime) {
  return [&runtime] { return is_pause_state(runtime.State); };
}

// Whether the answer still has bytes once the range is complete: a server that sends past the
// range cannot be trusted with it, even where its bytes so far matched.
bool answer_goes_on(WorkerContext& worker) {
  char extra = 0;
  const platform::inet::ReadResult read =
      worker.request->read(&extra, 1, pause_asked(worker.runtime()));
  return read.count > 0;
}

constexpr std::int64_t kWriteBackBytes = 4 << 20;

// How a range's transfer ended.
enum class RangeEnd { Complete, Left };

// Copies the answer into range until it reaches its limit (which a helper may move closer
// meanwhile), the task pauses or stops, or the transfer fails (State 98).
RangeEnd transfer_range(WorkerContext& worker, SegmentRecord& range, bool own_segment) {
  TaskRuntime& runtime = worker.runtime();
  const DownloadTaskSpec spec = spec_of(worker.id());
  const std::int32_t tail = tail_length(worker.segment().End - worker.segment().Start + 1, spec.Size);
  platform::files::RandomAccessFile file(spec.LocatName);
  if (!file.is_open()) {
    runtime.State = kStateError;
    NotifyState(worker.id(), kNotifyError,
                thread_text(worker.number(), texts::kFileOpenFailed) + spec.LocatName);
    return RangeEnd::Left;
  }
  std::vector<char> buffer(static_cast<std::size_t>(std::max(spec.Size, 1)));
  // Written bytes are sent on to the disk as the range goes, so the flush before the finished
  // file's rename waits for little more than the last of them.
  std::int64_t write_back_from = std::int64_t{range.Start} + range.Done;
  auto start_write_back = [&](std::int64_t at_least) {
    const std::int64_t written_to = std::int64_t{range.Start} + range.Done;
    if (written_to - write_back_from < std::max<std::int64_t>(at_least, 1)) return;
    file.start_write_back(write_back_from, written_to - write_back_from);
    write_back_from = written_to;
  };
  // Up to its limit. A range a helper took over the back of ends there, with the rest of its
  // answer unread; one that reached its End must have nothing more to come.
  auto reached_limit = [&]() {
    start_write_back(0);
    if (!cut_short(runtime, range) && answer_goes_on(worker)) {
      runtime.State = kStateError;
      NotifyState(worker.id(), kNotifyError,
                  thread_text(worker.number(), texts::kAnswerTooLong) + spec.LocatName);
      return RangeEnd::Left;
    }
    if (own_segment) report_segment_done(worker);
    return RangeEnd::Complete;
  };
  for (;;) {
    std::fill(buffer.begin(), buffer.end(), '\0');
    if (spec.ReadWaitMs > 0) PumpWait(spec.ReadWaitMs);
    // Never more than the range still needs: what a server sends past it is not read, and a
    // helper never takes over bytes that are on their way here.
    const std::int32_t wanted = reserve_read(runtime, range, spec.Size);
    if (wanted == 0) return reached_limit();
    const platform::inet::ReadResult read =
        worker.request->read(buffer.data(), static_cast<std::size_t>(wanted), pause_asked(runtime));
    if (worker.stop_requested()) return RangeEnd::Left;  // the stopping side finishes the task
    // A pause does not wait for a block that fills slowly. The part of it that arrived is
    // neither written nor counted: Done stays a whole number of blocks, the resume asks for
    // that block again, and the resume file never counts a byte that is not in the file.
    if (read.status == platform::inet::Status::Interrupted) return RangeEnd::Left;
    // A failed read counts as none: what it brought is not trusted.
    const std::int64_t count = read.status == platform::inet::Status::Ok ? read.count : 0;
    if (count != wanted && !read_accepted(count, spec.Size, tail)) {
      runtime.State = kStateError;
      return RangeEnd::Left;
    }
    if (count > 0) {
      // Counted only once it is in the file: the resume file must never claim missing bytes.
      if (!file.write_at(std::int64_t{range.Start} + range.Done,
                         {buffer.data(), static_cast<std::size_t>(count)})) {
        runtime.State = kStateError;
        NotifyState(worker.id(), kNotifyError,
                    thread_text(worker.number(), texts::kFileWriteFailed) + spec.LocatName);
        return RangeEnd::Left;
      }
      runtime.AlreadySize += static_cast<std::int32_t>(count);
      range.Done += static_cast<std::int32_t>(count);
      extend_written_checksum(range, {buffer.data(), static_cast<std::size_t>(count)});
      start_write_back(kWriteBackBytes);
    }
    if (is_pause_state(runtime.State)) return RangeEnd::Left;
    if (bytes_left(runtime, range) == 0) return reached_limit();
    if (count == 0) {
      NotifyState(worker.id(), kNotifyThreadInfo,
                  thread_text(worker.number(), texts::kRetryHint) + FileTitleOf(spec.LocatName));
      runtime.State = kStateError;
      return RangeEnd::Left;
    }
  }
}

constexpr int kEndGamePollMs = 20;

bool still_downloading(const WorkerContext& worker) {
  return worker.runtime().State == kStateDownloading && !worker.stop_requested();
}

// The end game: while the task runs, this worker takes over ranges that are worth a request of
// their own. The first goes on a new connection (the worker's own first answer closed its
// connection); each later one on the connection the last left open, which keeps the pace it
// has reached instead of starting slow again beside the others.
void help_others(WorkerContext& worker) {
  TaskRuntime& runtime = worker.runtime();
  const std::int32_t block_size = spec_of(worker.id()).Size;
  while (still_downloading(worker)) {
    // The answer of a range cut short goes on: closed at once, its bytes past the limit stop
    // taking a share of the link, also while this worker waits. A whole answer's connection
    // stays open for the next take-over.
    CloseRangeConnection(worker);
    bool later = false;
    SegmentRecord* range = take_over(runtime, block_size, worker.round_trip_s, later);
    if (range == nullptr && later) {
      // Workers are started apart; one not yet in transfer may soon have bytes worth taking.
      PumpWait(kEndGamePollMs);
      continue;
    }
    if (range == nullptr) return;
    const bool requested = open_take_over_connection(worker) &&
                           send_range_request(worker, range->Start + range->Done, range->End);
    const bool complete = requested && transfer_range(worker, *range, false) == RangeEnd::Complete;
    set_owned(runtime, *range, false);
    if (!complete) return;
  }
}

}  // namespace

std::string FileTitleOf(std::string_view path) {
  for (std::string_view separator : {"\\", "/"}) {
    const std::size_t at = web::gbk::rfind(path, separator);
    if (at != web::gbk::npos) path.remove_prefix(at + 1);
  }
  const std::size_t dot = web::gbk::rfind(path, ".");
  return std::string(dot == web::gbk::npos ? path : path.substr(0, dot));
}

std::int32_t tail_length(std::int32_t segment_length, std::int32_t block_size) {
  return block_size == 0 ? 0 : segment_length % block_size;
}

void transfer_segment(WorkerContext& worker) {
  TaskRuntime& runtime = worker.runtime();
  SegmentRecord& segment = worker.segment();
  bool complete = false;
  if (bytes_left(runtime, segment) == 0) {
    report_segment_done(worker);
    complete = true;
  } else {
    set_owned(runtime, segment, true);
    complete = transfer_range(worker, segment, true) == RangeEnd::Complete;
    set_owned(runtime, segment, false);
  }
  if (complete) help_others(worker);
  worker.leave();
}

}  // namespace engine
