// Opens a new archive file for the writer by its host path, which is UTF-8 on every system.
#pragma once
#include <minizip/zip.h>

#include <string>

namespace platform::zip {

// Creates (or empties) the file at host_path; null on failure. Closed by zipClose.
zipFile open_new_archive(const std::string& host_path);

}  // namespace platform::zip
