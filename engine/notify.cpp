/*
 * Holds the module-wide callbacks and EncryptUrl setting as atomics, so worker threads read them
 * without a lock. It also keeps each task's last state notification under last_mutex, so it can
 * still be read after the task is released. NotifyState sends on the calling thread and records
 * only for a task that still exists.
 */
#include "engine/notify.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "engine/task_table.h"

namespace engine {

namespace {
std::atomic<ProgressCallback> progress_callback{nullptr};
std::atomic<StateCallback> state_callback{nullptr};
std::atomic<bool> encrypt_url{false};

std::mutex last_mutex;
std::array<LastNotification, kNoTaskId> last_notifications;  // guarded by last_mutex

void remember(int id, std::int32_t code, std::string_view text) {
  std::lock_guard lock(last_mutex);
  last_notifications[static_cast<std::size_t>(id)] = {code, std::string(text)};
}
}  // namespace

LastNotification last_notification(int id) {
  if (id <= 0 || id >= kNoTaskId) return {};
  std::lock_guard lock(last_mutex);
  return last_notifications[static_cast<std::size_t>(id)];
}

void set_callbacks(ProgressCallback progress, StateCallback state) {
  progress_callback = progress;
  state_callback = state;
}

ProgressCallback current_progress_callback() { return progress_callback; }
StateCallback current_state_callback() { return state_callback; }

void set_encrypt_url(bool encrypt) { encrypt_url = encrypt; }
bool EncryptUrl() { return encrypt_url; }

void NotifyState(int id, std::int32_t code, std::string_view text) {
  // Loaded once into a local, so a concurrent set_callbacks cannot swap it between the null check
  // and the call.
  const StateCallback callback = state_callback;
  if (id == 0 || callback == nullptr) return;
  if (id == kNoTaskId) {
    callback(kNoTaskId, code, "", text);
    return;
  }
  if (!task_exists(id)) return;
  remember(id, code, text);
  const std::string local_path = locat_name_of(id);
  callback(id, code, local_path, text);
}

}  // namespace engine
