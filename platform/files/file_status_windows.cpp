/*
 * Fills FileStatus on Windows by opening a handle and querying it. status_of opens the file for
 * its attributes only and closes it again, while ReadableFile keeps a read handle that read_at
 * reads through at explicit offsets and status queries. status_from takes the size, volume serial
 * and attribute bits from one query and the write and change times from another, converting
 * FILETIME ticks to nanoseconds since 1970.
 */
#include <windows.h>

#include "platform/files/file_status.h"
#include "platform/files/host_paths.h"

namespace platform::files {
namespace {

// FILETIME counts 100 ns steps from 1601.
constexpr std::int64_t kTicksTo1970 = 116444736000000000;

// One tick is 100 ns, so exactly kTicksTo1970 maps to 0 and one tick later maps to 100 ns.
std::int64_t nanoseconds_of(LARGE_INTEGER ticks) { return (ticks.QuadPart - kTicksTo1970) * 100; }

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Opened for its attributes alone, which no other opener's sharing refuses.
HANDLE open_for_status(const std::string& host_path, DWORD access, bool follow_link) {
  return ::CreateFileW(path_of_utf8(host_path).wstring().c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                       nullptr);
}

FileStatus status_from(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO times{};
  if (!::GetFileInformationByHandle(file, &info) ||
      !::GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times)) {
    return {};
  }
  FileStatus status;
  // The reparse-point test comes before the folder test, so a linked folder opened without
  // following counts as a Link.
  status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FileStatus::Link
                : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)  ? FileStatus::Folder
                : ::GetFileType(file) == FILE_TYPE_DISK               ? FileStatus::File
                                                                      : FileStatus::Other;
  status.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  status.modified_ns = nanoseconds_of(times.LastWriteTime);
  status.changed_ns = nanoseconds_of(times.ChangeTime);
  status.modified = static_cast<std::time_t>(status.modified_ns / 1'000'000'000);
  status.device = info.dwVolumeSerialNumber;
  return status;
}

}  // namespace

FileStatus status_of(const std::string& host_path, bool follow_link) {
  const HANDLE file = open_for_status(host_path, FILE_READ_ATTRIBUTES, follow_link);
  if (file == INVALID_HANDLE_VALUE) return {};
  FileStatus status = status_from(file);
  ::CloseHandle(file);
  return status;
}

ReadableFile::ReadableFile(const std::string& host_path, bool follow_link) {
  const HANDLE file = open_for_status(host_path, GENERIC_READ, follow_link);
  if (file == INVALID_HANDLE_VALUE) return;
  if (status_from(file).kind != FileStatus::File) {
    ::CloseHandle(file);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

ReadableFile::~ReadableFile() {
  if (handle_ != -1) ::CloseHandle(handle_of(handle_));
}

bool ReadableFile::read_at(std::uint64_t offset, std::size_t length, char* into) const {
  std::size_t done = 0;
  while (done < length) {
    OVERLAPPED at{};
    const std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    // Each read asks for at most 1 GiB, so want fits a DWORD; a 3 GiB length takes at least three
    // reads.
    const auto want = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 30));
    DWORD got = 0;
    // got == 0 means the file ended before length bytes, which is reported as failure.
    if (!::ReadFile(handle_of(handle_), into + done, want, &got, &at) || got == 0) return false;
    done += got;
  }
  return true;
}

FileStatus ReadableFile::status() const { return status_from(handle_of(handle_)); }

}  // namespace platform::files
