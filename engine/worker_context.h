// What one worker thread of a download works with: its task, its number, the task's stop signal
// and its own connection. Made once at the thread's entry from the "task id,worker number" text
// the thread was started with; every step of the worker takes it.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/task_table.h"
#include "platform/inet/inet.h"

namespace engine {

struct WorkerArgument {
  std::uint8_t task_id = 0;   // 0: no task
  std::int32_t worker_number = 0;
};

// The task id is the number before the first ",", kept to its low byte; the worker number is the
// number after the last ","; a missing comma or number reads as 0.
WorkerArgument parse_worker_argument(std::string_view argument);

class WorkerContext {
 public:
  WorkerContext(std::uint8_t id, std::int32_t number);

  std::uint8_t id() const { return id_; }
  std::int32_t number() const { return number_; }
  TaskRuntime& runtime() const { return runtime_; }
  // This worker's entry of Segments (planned before any worker but 1 exists).
  SegmentRecord& segment() const { return runtime_.Segments[number_ - 1]; }
  platform::inet::AbortSignal* abort_signal() const { return abort_.get(); }
  bool stop_requested() const { return runtime_.StopRequested; }

  // Takes this worker off ActiveThreads (once; later calls change nothing) and returns the
  // count its own decrement produced: 0 makes it the last worker of the run.
  std::int32_t leave();
  bool has_left() const { return left_; }

  // The connection this worker's last take-over left open (its own alone, never another
  // worker's); it outlives the requests made on it.
  platform::inet::ConnectionCache connections;
  std::unique_ptr<platform::inet::Request> request;  // this worker's own connection
  // The time the worker's last request took to be answered (the end game weighs a split with it).
  double round_trip_s = 0;

 private:
  std::uint8_t id_;
  std::int32_t number_;
  TaskRuntime& runtime_;
  std::shared_ptr<platform::inet::AbortSignal> abort_;
  bool left_ = false;
  std::int32_t left_count_ = 0;
};

}  // namespace engine
