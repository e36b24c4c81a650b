// The threads of a task's run: started on the worker entry, counted while they live, and joined
// once they have left. Nothing ends a thread by force; stopping is the StopRequested flag.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/inet/inet.h"

namespace engine {

// What a worker thread runs, given "task id,worker number": DownloadWorker unless a test puts its
// own routine here.
using WorkerEntry = void (*)(std::string argument);
// nullptr restores the engine's own entry.
void set_worker_entry(WorkerEntry entry);

// Starts worker worker_number of task id and adds it to the task's Threads; false when the
// system refused a thread.
bool launch_worker(int id, int worker_number);

// Starts a thread of the task's run that is no worker (worker 1's starter of the others), counted
// and joined like the workers; false when the system refused a thread.
bool launch_task_thread(int id, std::function<void()> routine);

// The run's abort signal, made afresh before worker 1 of a run starts.
void renew_abort_signal(int id);
std::shared_ptr<platform::inet::AbortSignal> task_abort_signal(int id);
// The signal the preparation's requests (the size probe) take: fired by a stop and by a pause.
std::shared_ptr<platform::inet::AbortSignal> preparation_abort_signal(int id);
// Asks every thread of the task to leave at once: the stop flag, and the transfers in progress
// aborted.
void request_stop(int id);
// A pause: a preparation in progress has nothing to save yet and ends at once.
void interrupt_preparation(int id);

bool task_threads_alive(int id);
// Whether the calling thread is one that launch_worker started.
bool on_worker_thread();

enum class WaitStyle { KeepWindowsResponsive, Plain };
// Waits until every thread of the task has returned, then joins them. Never called from one of
// the task's own threads.
void join_task_threads(int id, WaitStyle style);

}  // namespace engine
