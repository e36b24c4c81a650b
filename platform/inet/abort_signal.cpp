#include "platform/inet/curl_library.h"

namespace platform::inet {

AbortSignal::AbortSignal() : waiters_(std::make_unique<Waiters>()) {}
AbortSignal::~AbortSignal() = default;

void AbortSignal::fire() {
  fired_.store(true);
  // A transfer registers before it looks at the flag, so it either sees the flag or is woken here.
  std::lock_guard lock(waiters_->mutex);
  for (CURLM* multi : waiters_->multis) curl_multi_wakeup(multi);
}

bool AbortSignal::fired() const { return fired_.load(); }

}  // namespace platform::inet
