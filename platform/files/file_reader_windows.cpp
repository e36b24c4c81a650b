/*
 * Implements read_file_range on Windows. It opens the path for reading while letting others read,
 * write or delete it, and checks that it is a disk file holding the whole range. It then reads
 * pieces of up to 1 MiB at explicit offsets and hands each to take.
 */
#include "platform/files/file_reader.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/host_paths.h"

namespace platform::files {

bool read_file_range(std::string_view path, std::int64_t offset, std::int64_t length,
                     const std::function<bool(std::string_view)>& take) {
  constexpr std::int64_t kPiece = 1 << 20;
  if (offset < 0 || length < 0) return false;
  const HANDLE file = ::CreateFileW(path_of_utf8(host_path(path)).wstring().c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // The size - offset form avoids overflowing on a large offset plus length.
  bool ok = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileSizeEx(file, &size) &&
            offset <= size.QuadPart && length <= size.QuadPart - offset;
  std::vector<char> piece(static_cast<std::size_t>(std::min(length, kPiece)));
  while (ok && length > 0) {
    OVERLAPPED at{};
    // The 64-bit offset is split into OVERLAPPED's two halves: 5 GiB gives OffsetHigh 1 and Offset
    // 1 GiB.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min(length, kPiece));
    // A zero-byte read counts as failure, which ends the loop instead of spinning at the end of
    // the file.
    ok = ::ReadFile(file, piece.data(), want, &got, &at) && got > 0 &&
         take({piece.data(), static_cast<std::size_t>(got)});
    offset += got;
    length -= got;
  }
  ::CloseHandle(file);
  return ok;
}

}  // namespace platform::files
