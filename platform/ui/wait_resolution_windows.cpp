#include "platform/ui/wait_resolution.h"

#include <windows.h>
#include <timeapi.h>

namespace platform::ui {

// Never undone: the process keeps it until it ends, when Windows drops it anyway.
void request_fine_wait_resolution() {
  static const bool requested = ::timeBeginPeriod(1) == TIMERR_NOERROR;
  (void)requested;
}

}  // namespace platform::ui
