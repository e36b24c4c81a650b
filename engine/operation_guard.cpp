/*
 * Serializes engine operations with one busy flag and the owning thread's id. A guard that did not
 * take the flag reports refused, and only the owner releases it.
 */
#include "engine/operation_guard.h"

#include <atomic>
#include <thread>

#include "engine/pump_wait.h"
#include "engine/worker_threads.h"

namespace engine {

namespace {

std::atomic<bool> operation_busy{false};
std::atomic<std::thread::id> operation_owner{};

}  // namespace

OperationGuard::OperationGuard() {
  if (on_worker_thread()) return;
  constexpr int kRetryMs = 50;
  for (bool idle = false; !operation_busy.compare_exchange_strong(idle, true); idle = false) {
    if (operation_owner.load() == std::this_thread::get_id()) return;
    PumpWait(kRetryMs);
  }
  operation_owner = std::this_thread::get_id();
  owner_ = true;
}

OperationGuard::~OperationGuard() {
  if (!owner_) return;
  // The owner is cleared before the flag, so a next owner's id is never wiped.
  operation_owner = std::thread::id{};
  operation_busy = false;
}

}  // namespace engine
