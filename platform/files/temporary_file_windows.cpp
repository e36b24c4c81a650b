#include "platform/files/temporary_file.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string>

#include "platform/files/host_paths.h"

namespace platform::files {
namespace {

std::wstring wide(const std::string& utf8) { return path_of_utf8(utf8).wstring(); }

// Six letters that differ between calls of this process and between processes.
std::string unique_suffix() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t value = (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^
                        static_cast<std::uint64_t>(
                            std::chrono::steady_clock::now().time_since_epoch().count()) ^
                        (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i, value /= 36) suffix += kLetters[value % 36];
  return suffix;
}

// A reader that opened the target without sharing delete (the C runtime's fopen and the streams
// do) makes a rename over it fail until it closes the file; readers here hold a file for moments,
// so the rename is tried again for a while before the save counts as failed.
bool rename_over(const std::wstring& from, const std::wstring& to) {
  constexpr int kAttempts = 2000;  // about two seconds
  for (int attempt = 1;; ++attempt) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    const DWORD error = ::GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || attempt == kAttempts) return false;
    const DWORD attributes = ::GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
    ::Sleep(1);
  }
}

FILETIME file_time_of(std::time_t time) {
  // FILETIME counts 100 ns steps from 1601, time_t seconds from 1970.
  const std::uint64_t ticks = (static_cast<std::uint64_t>(time) + 11644473600ull) * 10000000ull;
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), INT_MAX / 2));
    const int written = ::_write(fd, bytes.data(), chunk);
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool sync_file(int fd) { return ::_commit(fd) == 0; }

// A folder cannot be flushed on Windows; commit() renames with MOVEFILE_WRITE_THROUGH instead.
void sync_folder(const std::filesystem::path&) {}

TemporaryFile::TemporaryFile(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = folder / (".mapswitch-" + unique_suffix());
    int fd = -1;
    const errno_t error = ::_wsopen_s(&fd, candidate.wstring().c_str(),
                                      _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_NOINHERIT,
                                      _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (error == 0) {
      fd_ = fd;
      path_ = utf8_of(candidate);
      return;
    }
    if (error != EEXIST) return;
  }
}

void TemporaryFile::take_permissions_of(const std::filesystem::path&) {}

void TemporaryFile::discard() {
  if (fd_ >= 0) ::_close(fd_);
  if (!path_.empty()) ::DeleteFileW(wide(path_).c_str());
  fd_ = -1;
  path_.clear();
}

bool finish_file(int& fd, bool sync, std::optional<std::time_t> modified) {
  if (fd < 0) return false;
  bool ok = !sync || sync_file(fd);
  if (modified) {
    const FILETIME time = file_time_of(*modified);
    auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    ::SetFileTime(handle, nullptr, nullptr, &time);  // a lost time is no reason to lose the file
  }
  ok = ::_close(fd) == 0 && ok;
  fd = -1;
  return ok;
}

bool TemporaryFile::finish(bool sync, std::optional<std::time_t> modified) {
  return finish_file(fd_, sync, modified);
}

bool TemporaryFile::commit(const std::filesystem::path& target) {
  if (fd_ >= 0 || path_.empty()) return false;
  if (!rename_over(wide(path_), target.wstring())) return false;
  path_.clear();
  return true;
}

// Windows has no exchange of two names in one step: three renames through a third name, undone
// as far as they went when one fails.
bool TemporaryFile::exchange(const std::filesystem::path& target) {
  if (fd_ >= 0 || path_.empty()) return false;
  const std::wstring ours = wide(path_);
  const std::wstring theirs = target.wstring();
  const std::wstring aside = ours + L"-old";
  constexpr DWORD kFlags = MOVEFILE_WRITE_THROUGH;
  if (!::MoveFileExW(theirs.c_str(), aside.c_str(), kFlags)) return false;
  if (!::MoveFileExW(ours.c_str(), theirs.c_str(), kFlags)) {
    ::MoveFileExW(aside.c_str(), theirs.c_str(), kFlags);
    return false;
  }
  return ::MoveFileExW(aside.c_str(), ours.c_str(), kFlags) != 0;
}

}  // namespace platform::files
