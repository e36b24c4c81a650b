// A check of a shared object's file before the dynamic loader maps it.
#pragma once
#include <string>

namespace platform::skin {

// False when the file is a 64-bit ELF object cut short: its loadable segments or its section
// table reach past the end of the file. The loader maps such a file and then faults (SIGBUS)
// touching the missing pages, so a cut-off library must be refused before dlopen sees it.
// Anything else is left to dlopen.
bool segments_within_file(const std::string& host_path);

}  // namespace platform::skin
