#include "platform/files/file_lock.h"

#include <windows.h>

#include "platform/files/files.h"
#include "platform/files/host_paths.h"

namespace platform::files {
namespace {

// Windows' byte-range locks are mandatory: the claim locks one byte far beyond any file's data,
// so the workers' own writes through other handles are never refused, while a second claim, from
// this process or another, is.
constexpr DWORD kClaimOffsetHigh = 0x40000000;

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

std::unique_ptr<FileLock> FileLock::acquire(std::string_view path, Result& result) {
  const std::string host = host_path(path);
  const std::wstring wide = path_of_utf8(host).wstring();
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    result = Result::Unusable;
    return nullptr;
  }
  // Sharing delete as well: the finished file is renamed over the target while the claim holds.
  const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE || ::GetFileType(file) != FILE_TYPE_DISK) {
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    result = Result::Unusable;
    return nullptr;
  }
  OVERLAPPED at{};
  at.OffsetHigh = kClaimOffsetHigh;
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const bool busy = ::GetLastError() == ERROR_LOCK_VIOLATION;
    ::CloseHandle(file);
    result = busy ? Result::Busy : Result::Unusable;
    return nullptr;
  }
  result = Result::Held;
  return std::unique_ptr<FileLock>(new FileLock(reinterpret_cast<std::intptr_t>(file), host));
}

FileLock::FileLock(std::intptr_t handle, std::string host_path)
    : handle_(handle), host_path_(std::move(host_path)) {}

FileLock::~FileLock() { ::CloseHandle(handle_of(handle_)); }

bool FileLock::truncate() {
  LARGE_INTEGER start{};
  return ::SetFilePointerEx(handle_of(handle_), start, nullptr, FILE_BEGIN) &&
         ::SetEndOfFile(handle_of(handle_));
}

void FileLock::remove_if_empty() {
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(handle_of(handle_), &size) && size.QuadPart == 0) {
    ::DeleteFileW(path_of_utf8(host_path_).wstring().c_str());
  }
}

}  // namespace platform::files
