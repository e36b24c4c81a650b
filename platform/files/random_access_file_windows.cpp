#include "platform/files/random_access_file.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "platform/files/files.h"
#include "platform/files/host_paths.h"

namespace platform::files {
namespace {

// The C runtime's descriptors, so that the class keeps one descriptor type on both systems.
int open_descriptor(std::string_view path, int flags) {
  int fd = -1;
  const std::wstring wide = path_of_utf8(host_path(path)).wstring();
  ::_wsopen_s(&fd, wide.c_str(), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
              _S_IREAD | _S_IWRITE);
  return fd;
}

}  // namespace

RandomAccessFile::RandomAccessFile(std::string_view path)
    : descriptor_(open_descriptor(path, _O_RDWR)) {}

RandomAccessFile::~RandomAccessFile() {
  if (descriptor_ >= 0) ::_close(descriptor_);
}

// Each write names its offset (an OVERLAPPED on a synchronous handle), so the segments' threads
// never share a file position.
bool RandomAccessFile::write_at(std::int64_t offset, std::string_view bytes) {
  if (descriptor_ < 0 || offset < 0) return false;
  auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor_));
  while (!bytes.empty()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, &at) || written == 0) return false;
    bytes.remove_prefix(written);
    offset += written;
  }
  return true;
}

// The system writes back on its own; the one call that would start it here (FlushFileBuffers)
// waits for the whole file, which is what this must not do.
void RandomAccessFile::start_write_back(std::int64_t, std::int64_t) {}

bool set_file_size(std::string_view path, std::int64_t size) {
  if (size < 0) return false;
  const int descriptor = open_descriptor(path, _O_WRONLY | _O_CREAT);
  if (descriptor < 0) return false;
  const bool sized = ::_chsize_s(descriptor, size) == 0;
  return ::_close(descriptor) == 0 && sized;
}

std::int64_t regular_file_size(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  const std::wstring wide = path_of_utf8(host_path(path)).wstring();
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return -1;
  }
  return static_cast<std::int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// FlushFileBuffers needs a handle that may write.
bool sync_file_data(std::string_view path) {
  const int descriptor = open_descriptor(path, _O_RDWR);
  if (descriptor < 0) return false;
  const bool synced = ::_commit(descriptor) == 0;
  ::_close(descriptor);
  return synced;
}

bool delete_directory_tree(std::string_view path) {
  std::error_code error;
  std::filesystem::remove_all(path_of_utf8(host_path(path)), error);
  return !error;
}

}  // namespace platform::files
