#include "platform/console/console.h"

#include <unistd.h>

namespace platform::console {

bool error_stream_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace platform::console
