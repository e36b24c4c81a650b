/*
 * Builds one worker's context from its start text and takes the worker off the task's active count
 * exactly once.
 */
#include "engine/worker_context.h"

#include <string>

#include "engine/number_text.h"
#include "engine/worker_threads.h"
#include "web/text_utilities.h"

namespace engine {

WorkerArgument parse_worker_argument(std::string_view argument) {
  WorkerArgument parsed;
  const std::string_view before_comma = argument.substr(0, argument.find(','));
  // For "3,2", the text before the first comma gives task 3.
  parsed.task_id = static_cast<std::uint8_t>(leading_integer(before_comma));
  parsed.worker_number = leading_integer(web::TextAfterLast(argument, ","));
  return parsed;
}

WorkerContext::WorkerContext(std::uint8_t id, std::int32_t number)
    : id_(id), number_(number), runtime_(runtime_of(id)), abort_(task_abort_signal(id)) {}

std::int32_t WorkerContext::leave() {
  if (!left_) {
    left_ = true;
    // fetch_sub returns the count before the decrement, so minus 1 is this worker's own result; it
    // is cached so later calls never decrement again.
    left_count_ = runtime_.ActiveThreads.fetch_sub(1) - 1;
  }
  return left_count_;
}

}  // namespace engine
