/*
 * Leaves the POSIX system's wait timing as it is, since nothing needs requesting there.
 */
#include "platform/ui/wait_resolution.h"

namespace platform::ui {

// Empty, so calling it any number of times changes nothing.
void request_fine_wait_resolution() {}

}  // namespace platform::ui
