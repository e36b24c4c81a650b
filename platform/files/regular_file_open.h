// Opening a file that must be a plain file of its own: never through a link, never a folder, a
// pipe or a device. Shared by the files layer's openers of a download's temporary file.
#pragma once
#include <string>

namespace platform::files {

// A descriptor of the regular file at host_path opened with flags (O_CREAT makes it, mode 0644),
// or -1: when the last part of the path is a link, or the file is not a regular one.
int open_regular_file(const std::string& host_path, int flags);

}  // namespace platform::files
