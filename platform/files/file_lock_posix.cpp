#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/files.h"
#include "platform/files/regular_file_open.h"

namespace platform::files {

namespace {

// Whether host_path still names the very file open as descriptor (not a link, not a newer file).
bool names_same_file(const std::string& host_path, int descriptor) {
  struct stat by_name {}, by_descriptor {};
  return ::lstat(host_path.c_str(), &by_name) == 0 && ::fstat(descriptor, &by_descriptor) == 0 &&
         by_name.st_dev == by_descriptor.st_dev && by_name.st_ino == by_descriptor.st_ino;
}

}  // namespace

std::unique_ptr<FileLock> FileLock::acquire(std::string_view path, Result& result) {
  const std::string host = host_path(path);
  // A holder that deletes the file as it ends leaves us with a claim on a file that has no name
  // any longer; such a claim is let go and the file looked up again.
  constexpr int kAttempts = 5;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const int descriptor = open_regular_file(host, O_RDWR | O_CREAT);
    if (descriptor < 0) break;
    // flock belongs to the open file, not the process: the workers' own opens and closes of the
    // file never give it up, and a second open in this process is refused like another process.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      const bool busy = errno == EWOULDBLOCK;
      ::close(descriptor);
      result = busy ? Result::Busy : Result::Unusable;
      return nullptr;
    }
    if (names_same_file(host, descriptor)) {
      result = Result::Held;
      return std::unique_ptr<FileLock>(new FileLock(descriptor, host));
    }
    ::close(descriptor);
  }
  result = Result::Unusable;
  return nullptr;
}

FileLock::FileLock(std::intptr_t handle, std::string host_path)
    : handle_(handle), host_path_(std::move(host_path)) {}

FileLock::~FileLock() { ::close(static_cast<int>(handle_)); }

bool FileLock::truncate() { return ::ftruncate(static_cast<int>(handle_), 0) == 0; }

void FileLock::remove_if_empty() {
  const int descriptor = static_cast<int>(handle_);
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && status.st_size == 0 &&
      names_same_file(host_path_, descriptor)) {
    ::unlink(host_path_.c_str());
  }
}

}  // namespace platform::files
