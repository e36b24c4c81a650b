/*
 * Answers the console questions on POSIX: isatty on standard error, and argv after the program
 * name, unchanged.
 */
#include "platform/console/console.h"

#include <unistd.h>

namespace platform::console {

bool error_stream_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

}  // namespace platform::console
