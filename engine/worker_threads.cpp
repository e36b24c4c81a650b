/*
 * Starts, counts and joins the threads of one task's run, all kept in the TaskRuntime that
 * runtime_of returns for the task. Each launch raises LiveThreads under ThreadsMutex before the
 * thread exists, and the thread lowers it once its routine returns. join_task_threads can
 * therefore poll the count down to zero and only then join the std::thread objects. The same mutex
 * guards the two abort signals: renew_abort_signal replaces them for each run, and request_stop
 * and interrupt_preparation fire them.
 */
#include "engine/worker_threads.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/download_run.h"
#include "engine/pump_wait.h"
#include "engine/task_table.h"

namespace engine {

namespace {

// Read with load() at each launch, so a routine given to set_worker_entry applies to workers
// started afterwards, not to those already running.
std::atomic<WorkerEntry> worker_entry{DownloadWorker};

// Set to true only inside threads started here; every other thread keeps false, and
// on_worker_thread reports that.
thread_local bool this_thread_is_worker = false;

void run_worker(TaskRuntime* runtime, WorkerEntry entry, std::string argument) {
  this_thread_is_worker = true;
  entry(std::move(argument));
  // Lowered only after the entry has returned, so a nonzero count means some routine may still be
  // running.
  runtime->LiveThreads.fetch_sub(1);
}

}  // namespace

void set_worker_entry(WorkerEntry entry) {
  worker_entry = entry != nullptr ? entry : DownloadWorker;
}

bool launch_worker(int id, int worker_number) {
  TaskRuntime& runtime = runtime_of(id);
  std::lock_guard lock(runtime.ThreadsMutex);
  // Counted before the thread exists, so a worker that finishes at once cannot bring the count
  // below zero or show a waiter zero too early.
  ++runtime.LiveThreads;
  try {
    runtime.Threads.emplace_back(run_worker, &runtime, worker_entry.load(),
                                 std::to_string(id) + "," + std::to_string(worker_number));
  } catch (const std::system_error&) {
    // std::thread reports a refused thread by std::system_error; the count taken above is given
    // back.
    --runtime.LiveThreads;
    return false;
  }
  return true;
}

bool launch_task_thread(int id, std::function<void()> routine) {
  TaskRuntime& runtime = runtime_of(id);
  std::lock_guard lock(runtime.ThreadsMutex);
  ++runtime.LiveThreads;
  try {
    runtime.Threads.emplace_back([&runtime, routine = std::move(routine)] {
      this_thread_is_worker = true;
      routine();
      runtime.LiveThreads.fetch_sub(1);
    });
  } catch (const std::system_error&) {
    --runtime.LiveThreads;
    return false;
  }
  return true;
}

void renew_abort_signal(int id) {
  TaskRuntime& runtime = runtime_of(id);
  std::lock_guard lock(runtime.ThreadsMutex);
  // Both signals are replaced, not reset: holders of the old objects keep them, and firing the new
  // ones does not reach them.
  runtime.Abort = std::make_shared<platform::inet::AbortSignal>();
  runtime.PreparationAbort = std::make_shared<platform::inet::AbortSignal>();
}

std::shared_ptr<platform::inet::AbortSignal> preparation_abort_signal(int id) {
  TaskRuntime& runtime = runtime_of(id);
  std::lock_guard lock(runtime.ThreadsMutex);
  // Made on first use, so a caller before any renew still gets a signal that request_stop and
  // interrupt_preparation can fire.
  if (!runtime.PreparationAbort) runtime.PreparationAbort = std::make_shared<platform::inet::AbortSignal>();
  return runtime.PreparationAbort;
}

void interrupt_preparation(int id) {
  TaskRuntime& runtime = runtime_of(id);
  std::lock_guard lock(runtime.ThreadsMutex);
  if (runtime.PreparationAbort) runtime.PreparationAbort->fire();
}

std::shared_ptr<platform::inet::AbortSignal> task_abort_signal(int id) {
  TaskRuntime& runtime = runtime_of(id);
  std::lock_guard lock(runtime.ThreadsMutex);
  if (!runtime.Abort) runtime.Abort = std::make_shared<platform::inet::AbortSignal>();
  return runtime.Abort;
}

void request_stop(int id) {
  TaskRuntime& runtime = runtime_of(id);
  // Set before taking the lock, so threads that poll StopRequested see it without waiting for the
  // signals to be fired.
  runtime.StopRequested = true;
  std::lock_guard lock(runtime.ThreadsMutex);
  if (runtime.Abort) runtime.Abort->fire();
  if (runtime.PreparationAbort) runtime.PreparationAbort->fire();
}

bool on_worker_thread() { return this_thread_is_worker; }

bool task_threads_alive(int id) { return runtime_of(id).LiveThreads > 0; }

void join_task_threads(int id, WaitStyle style) {
  TaskRuntime& runtime = runtime_of(id);
  constexpr int kPollMs = 10;
  // Polls the count every 10 ms; with KeepWindowsResponsive the wait goes through PumpWait instead
  // of a plain sleep.
  while (runtime.LiveThreads > 0) {
    if (style == WaitStyle::KeepWindowsResponsive) {
      PumpWait(kPollMs);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
  }
  std::vector<std::thread> finished;
  {
    std::lock_guard lock(runtime.ThreadsMutex);
    // Swapped out under the lock so the joins below run without holding it; a thread launched
    // after the swap stays in Threads for a later call.
    finished.swap(runtime.Threads);
  }
  // Every counted thread has already left its routine, so these joins only wait for the threads'
  // last steps.
  for (std::thread& thread : finished) thread.join();
}

}  // namespace engine
