// The process's own terminal and command line, for the command-line client.
#pragma once
#include <string>
#include <vector>

namespace platform::console {

// Whether standard error is a terminal: one updating line there, plain lines anywhere else.
bool error_stream_is_terminal();

// The program's arguments after its name, as UTF-8: on Linux argv as it is; on Windows the
// system's wide command line, since argv there is in the ANSI code page, which cannot hold every
// file name.
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace platform::console
