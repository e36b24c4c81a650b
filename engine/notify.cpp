#include "engine/notify.h"

#include <atomic>
#include <string>

#include "engine/task_table.h"

namespace engine {

namespace {
std::atomic<ProgressCallback> progress_callback{nullptr};
std::atomic<StateCallback> state_callback{nullptr};
std::atomic<bool> encrypt_url{false};
}  // namespace

void set_callbacks(ProgressCallback progress, StateCallback state) {
  progress_callback = progress;
  state_callback = state;
}

ProgressCallback current_progress_callback() { return progress_callback; }
StateCallback current_state_callback() { return state_callback; }

void set_encrypt_url(bool encrypt) { encrypt_url = encrypt; }
bool EncryptUrl() { return encrypt_url; }

void NotifyState(int id, std::int32_t code, std::string_view text) {
  const StateCallback callback = state_callback;
  if (id == 0 || callback == nullptr) return;
  if (id == kNoTaskId) {
    callback(kNoTaskId, code, "", text);
    return;
  }
  if (!task_exists(id)) return;
  const std::string local_path = locat_name_of(id);
  callback(id, code, local_path, text);
}

}  // namespace engine
