/*
 * Fills FileStatus from stat results on POSIX. status_of stats a path, with or without following a
 * link. ReadableFile holds a read-only descriptor to a regular file, which read_at preads from and
 * status fstats. Both go through status_from, which joins seconds and nanoseconds into one
 * nanosecond count.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/file_status.h"

namespace platform::files {
namespace {

constexpr std::int64_t kBillion = 1'000'000'000;

FileStatus status_from(const struct stat& info) {
  FileStatus status;
  status.kind = S_ISREG(info.st_mode)   ? FileStatus::File
                : S_ISDIR(info.st_mode) ? FileStatus::Folder
                : S_ISLNK(info.st_mode) ? FileStatus::Link
                                        : FileStatus::Other;
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.modified = info.st_mtime;
  // For example, 2 s and 500 ns become 2,000,000,500 ns.
  status.modified_ns = info.st_mtim.tv_sec * kBillion + info.st_mtim.tv_nsec;
  status.changed_ns = info.st_ctim.tv_sec * kBillion + info.st_ctim.tv_nsec;
  status.device = static_cast<std::uint64_t>(info.st_dev);
  return status;
}

}  // namespace

FileStatus status_of(const std::string& host_path, bool follow_link) {
  struct stat info {};
  int rc = follow_link ? ::stat(host_path.c_str(), &info) : ::lstat(host_path.c_str(), &info);
  return rc == 0 ? status_from(info) : FileStatus{};
}

ReadableFile::ReadableFile(const std::string& host_path, bool follow_link) {
  // O_NOFOLLOW makes open fail when the last component is a link, so no link is opened without
  // follow_link.
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW));
  struct stat info {};
  // The check is made on the open descriptor, not the name, so a folder or other non-regular file
  // is closed and handle_ stays -1.
  if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  handle_ = fd;
}

ReadableFile::~ReadableFile() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
}

bool ReadableFile::read_at(std::uint64_t offset, std::size_t length, char* into) const {
  std::size_t done = 0;
  while (done < length) {
    ssize_t got = ::pread(static_cast<int>(handle_), into + done, length - done,
                          static_cast<off_t>(offset + done));
    // An interrupted read is retried; a short read continues from where it stopped.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

FileStatus ReadableFile::status() const {
  struct stat info {};
  return ::fstat(static_cast<int>(handle_), &info) == 0 ? status_from(info) : FileStatus{};
}

}  // namespace platform::files
