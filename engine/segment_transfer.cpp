#include "engine/segment_transfer.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/notify.h"
#include "engine/pump_wait.h"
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
  const DownloadTaskSpec spec = spec_of(worker.id());
  const std::int32_t length = segment.End - segment.Start + 1;
  const std::int32_t tail = tail_length(length, spec.Size);
  if (segment.Done >= length) {
    report_segment_done(worker);
    worker.leave();
    return;
  }

  platform::files::RandomAccessFile file(spec.LocatName);
  if (!file.is_open()) {
    runtime.State = kStateError;
    NotifyState(worker.id(), kNotifyError,
                thread_text(worker.number(), texts::kFileOpenFailed) + spec.LocatName);
    worker.leave();
    return;
  }
  std::vector<char> buffer(static_cast<std::size_t>(std::max(spec.Size, 1)));
  for (;;) {
    std::fill(buffer.begin(), buffer.end(), '\0');
    PumpWait(1);
    // Never more than the segment still needs: what a server sends past it is not read.
    const std::size_t wanted =
        std::min(buffer.size(), static_cast<std::size_t>(length - segment.Done));
    const platform::inet::ReadResult read =
        worker.request->read(buffer.data(), wanted, pause_asked(runtime));
    if (worker.stop_requested()) break;  // the stopping side finishes the task
    // A pause does not wait for a block that fills slowly. The part of it that arrived is
    // neither written nor counted: Done stays a whole number of blocks, the resume asks for
    // that block again, and the resume file never counts a byte that is not in the file.
    if (read.status == platform::inet::Status::Interrupted) break;
    // A failed read counts as none: what it brought is not trusted.
    const std::int64_t count = read.status == platform::inet::Status::Ok ? read.count : 0;
    if (!read_accepted(count, spec.Size, tail)) {
      runtime.State = kStateError;
      break;
    }
    if (count > 0) {
      // Counted only once it is in the file: the resume file must never claim missing bytes.
      if (!file.write_at(std::int64_t{segment.Start} + segment.Done,
                         {buffer.data(), static_cast<std::size_t>(count)})) {
        runtime.State = kStateError;
        NotifyState(worker.id(), kNotifyError,
                    thread_text(worker.number(), texts::kFileWriteFailed) + spec.LocatName);
        break;
      }
      runtime.AlreadySize += static_cast<std::int32_t>(count);
      segment.Done += static_cast<std::int32_t>(count);
      extend_written_checksum(segment, {buffer.data(), static_cast<std::size_t>(count)});
    }
    if (is_pause_state(runtime.State)) break;
    if (segment.Done >= length) {
      if (answer_goes_on(worker)) {
        runtime.State = kStateError;
        NotifyState(worker.id(), kNotifyError,
                    thread_text(worker.number(), texts::kAnswerTooLong) + spec.LocatName);
        break;
      }
      report_segment_done(worker);
      break;
    }
    if (count == 0) {
      NotifyState(worker.id(), kNotifyThreadInfo,
                  thread_text(worker.number(), texts::kRetryHint) + FileTitleOf(spec.LocatName));
      runtime.State = kStateError;
      break;
    }
  }
  worker.leave();
}

}  // namespace engine
