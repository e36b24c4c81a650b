// The process's own terminal, for the command-line client's progress line.
#pragma once

namespace platform::console {

// Whether standard error is a terminal: one updating line there, plain lines anywhere else.
bool error_stream_is_terminal();

}  // namespace platform::console
