/*
 * Implements RandomAccessFile and the file helpers with POSIX calls. Every opener goes through
 * open_regular_file, which refuses links and anything but a regular file. Writes go through pwrite
 * at explicit offsets, so handles share no file position. sync_file_data opens the path again and
 * calls fdatasync.
 */
#include "platform/files/random_access_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "platform/files/regular_file_open.h"

namespace platform::files {

int open_regular_file(const std::string& host_path, int flags) {
  // Not blocking: opening a pipe for writing would otherwise wait for a reader.
  const int descriptor = ::open(host_path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (descriptor < 0) return -1;
  struct stat status {};
  // fstat checks the object actually opened, not whatever the path names by now.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

// The temporary file may have been swapped for a link to a file elsewhere: every opener here
// refuses anything but the regular file itself.
RandomAccessFile::RandomAccessFile(std::string_view path)
    : descriptor_(open_regular_file(host_path(path), O_RDWR)) {}

RandomAccessFile::~RandomAccessFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool RandomAccessFile::write_at(std::int64_t offset, std::string_view bytes) {
  if (descriptor_ < 0 || offset < 0) return false;
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(descriptor_, bytes.data(), bytes.size(), offset);
    if (written < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure, so the loop cannot spin forever.
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
  return true;
}

void RandomAccessFile::start_write_back(std::int64_t offset, std::int64_t length) {
  if (descriptor_ < 0 || offset < 0 || length <= 0) return;
  ::sync_file_range(descriptor_, offset, length, SYNC_FILE_RANGE_WRITE);
}

bool set_file_size(std::string_view path, std::int64_t size) {
  if (size < 0) return false;
  const int descriptor = open_regular_file(host_path(path), O_WRONLY | O_CREAT);
  if (descriptor < 0) return false;
  const bool sized = ::ftruncate(descriptor, static_cast<off_t>(size)) == 0;
  // A failed close fails the call even when the size was set.
  return ::close(descriptor) == 0 && sized;
}

std::int64_t regular_file_size(std::string_view path) {
  struct stat status {};
  // lstat, not stat, so a link reports -1 rather than its target's size.
  if (::lstat(host_path(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return status.st_size;
}

bool sync_file_data(std::string_view path) {
  const int descriptor = open_regular_file(host_path(path), O_RDONLY);
  if (descriptor < 0) return false;
  const bool synced = ::fdatasync(descriptor) == 0;
  ::close(descriptor);
  return synced;
}

bool delete_directory_tree(std::string_view path) {
  std::error_code error;
  std::filesystem::remove_all(host_path(path), error);
  return !error;
}

}  // namespace platform::files
