/*
 * Implements TemporaryFile with POSIX calls. mkostemp creates the hidden file, whose mode is then
 * widened to what the umask allows. finish flushes with fsync, sets the modification time and
 * closes. commit then renames over the target, and exchange swaps names with renameat2. discard
 * closes and unlinks whatever is still owned.
 */
#include "platform/files/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace platform::files {
namespace {

// mkostemp's 0600 would make every unpacked file private.
mode_t creation_mode() {
  static const mode_t mode = [] {
    // The umask can only be read by setting it, so it is put back at once; the static computes
    // this once. Example: umask 022 gives 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // Zero bytes written counts as failure instead of looping.
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool sync_file(int fd) {
  int rc;
  do rc = ::fsync(fd);
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

void sync_folder(const std::filesystem::path& folder) {
  // An empty folder means the current directory.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  sync_file(fd);
  ::close(fd);
}

TemporaryFile::TemporaryFile(const std::filesystem::path& folder) {
  std::string pattern = (folder / ".mapswitch-XXXXXX").string();
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) return;
  ::fchmod(fd_, creation_mode());
  path_ = std::move(pattern);
}

void TemporaryFile::take_permissions_of(const std::filesystem::path& file) {
  struct stat old_file {};
  if (fd_ >= 0 && ::stat(file.c_str(), &old_file) == 0) ::fchmod(fd_, old_file.st_mode & 07777);
}

void TemporaryFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
  fd_ = -1;
  path_.clear();
}

bool finish_file(int& fd, bool sync, std::optional<std::time_t> modified) {
  if (fd < 0) return false;
  bool ok = !sync || sync_file(fd);
  if (modified) {
    // The access time becomes now; the modification time gets the given seconds.
    struct timespec times[2] = {{0, UTIME_NOW}, {*modified, 0}};
    ::futimens(fd, times);  // a lost time is no reason to lose the file
  }
  // A failed close fails the finish even after a good fsync.
  ok = ::close(fd) == 0 && ok;
  fd = -1;
  return ok;
}

bool TemporaryFile::finish(bool sync, std::optional<std::time_t> modified) {
  return finish_file(fd_, sync, modified);
}

bool TemporaryFile::commit(const std::filesystem::path& target) {
  // Only a finished file, with its descriptor closed and still owned, can be renamed.
  if (fd_ >= 0 || path_.empty()) return false;
  if (std::rename(path_.c_str(), target.c_str()) != 0) return false;
  path_.clear();
  return true;
}

bool TemporaryFile::exchange(const std::filesystem::path& target) {
  if (fd_ >= 0 || path_.empty()) return false;
  return ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace platform::files
