// The download engine as its client sees it. Every engine object shares one task table, one pair
// of callbacks and one EncryptUrl setting; an object's own data is only whether it was initialised.
//
// Operations follow the engine's operation table. Release and Copy are the destructor and the
// copy constructor; the size probes use no task state and are free functions of the size probe,
// so no second, private engine object exists. An operation asked for while another one waits is
// refused or waits its turn (engine/operation_guard.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/notify.h"
#include "engine/task_table.h"
#include "platform/ui/runtime.h"

namespace engine {

// How a task's run ended, for a client that waits for it.
struct TaskOutcome {
  bool ended = false;      // false: the run still went on when the wait gave up (or was refused)
  std::int32_t code = 0;   // the task's last notification: kNotifyComplete, kNotifyPaused, ...
  std::string text;        // and its text (GBK)
  // The ranged requests of the task's last run, and how many of them took over a range in the
  // end game.
  std::int32_t requests = 0;
  std::int32_t taken_over = 0;
};

class DownloadEngine {
 public:
  // 0 when a callback is missing (nothing changes); otherwise 1. Only the first call of an
  // object has an effect: it stores the callbacks and EncryptUrl and starts the progress timer,
  // which is the engine's own: window (the client's, or null for a client without one) only
  // names the client.
  std::int32_t BT_初始化(platform::ui::WindowHandle window, ProgressCallback progress,
                         StateCallback state, bool encrypt_url = false);
  // Frees the task table and removes the progress timer (the result of that removal). Threads
  // still running are asked to stop and waited for first; their files stay where they are.
  bool Shutdown(platform::ui::WindowHandle window);

  // The task id, or -1 (not initialised, table full, resume failed, refused), -2 (bad address),
  // -3 (a task for this path is downloading).
  std::int32_t CreateTask(const DownloadTaskSpec& spec);
  bool IsPathInUse(std::string_view path) const;
  std::int32_t GetTaskCount() const;
  std::int32_t GetDownloadingCount() const;
  bool PauseTask(std::uint8_t id);
  bool IsTaskValid(std::uint8_t id);
  bool IsTaskRunning(std::uint8_t id) const;
  bool ContinueTask(std::uint8_t id);
  std::int32_t ResumeFromConfig(std::string_view target, std::uint8_t id, std::string_view address);
  bool StopTask(std::uint8_t id);
  std::int32_t StopAllTasks();
  bool DeleteTaskFiles(std::uint8_t id);
  void StartTask(std::uint8_t id);
  std::int32_t FindFreeTask() const;

  // Waits up to max_ms for the run of task id to end (released, its threads gone), serving the
  // event loop meanwhile, so progress keeps coming on the waiting thread.
  TaskOutcome WaitTask(std::uint8_t id, int max_ms);
  // Whether a download into target (as given to CreateTask) left what a later CreateTask resumes
  // from: the temporary file and its resume file.
  static bool HasResumeFile(std::string_view target);

 private:
  std::int32_t Initialized = 0;
};

// Program end: asks every running task to stop, waits for its threads and frees the task table;
// files stay on disk. The callbacks are forgotten.
void release_engine_state();

}  // namespace engine
