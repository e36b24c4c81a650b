// One rule for every public engine operation that changes a task or waits.
//
// Operations wait with window events served (for a task's threads to leave, in PumpWait, while a
// resume file's address is deciphered) and call the client's callbacks, so a click or a callback
// can ask for a second operation while the first is half done. Had it run, it could release or
// refill the very record the first one is working on. So:
// - asked on one of the engine's worker threads (from a callback a worker makes), it is refused:
//   an operation may wait for that very thread to leave, and a worker must never wait for it;
// - with no operation in progress, it runs;
// - asked on the thread of the operation in progress (from an event served or a callback made
//   inside it), it is refused at once;
// - asked on any other thread, it waits until the operation in progress has ended, then runs.
// A refused operation returns its failure result and changes nothing.
// Reads that neither change anything nor wait (counts, IsTaskRunning, IsPathInUse, FindFreeTask)
// are outside the rule.
#pragma once
#include <utility>

namespace engine {

class OperationGuard {
 public:
  OperationGuard();
  ~OperationGuard();
  OperationGuard(const OperationGuard&) = delete;
  OperationGuard& operator=(const OperationGuard&) = delete;

  bool refused() const { return !owner_; }

 private:
  bool owner_ = false;
};

// Runs operation under the rule; a refused call returns refused_result.
template <typename Result, typename Operation>
Result run_operation(Result refused_result, Operation&& operation) {
  const OperationGuard guard;
  if (guard.refused()) return refused_result;
  return std::forward<Operation>(operation)();
}

template <typename Operation>
void run_operation(Operation&& operation) {
  const OperationGuard guard;
  if (!guard.refused()) std::forward<Operation>(operation)();
}

}  // namespace engine
