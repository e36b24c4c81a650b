// Reading a stretch of a large file in pieces, so that checking a download's bytes never holds
// more than one piece in memory.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

namespace platform::files {

// Hands the length bytes from offset to take, in order, in pieces of at most 1 MiB, as long as
// take returns true. False when the path is not a regular file, fewer bytes than asked for are
// there, a read fails or take said stop; take may then have seen some of them.
bool read_file_range(std::string_view path, std::int64_t offset, std::int64_t length,
                     const std::function<bool(std::string_view)>& take);

}  // namespace platform::files
