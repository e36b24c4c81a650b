#include "platform/files/random_access_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/files/files.h"

namespace platform::files {

RandomAccessFile::RandomAccessFile(std::string_view path)
    : descriptor_(::open(host_path(path).c_str(), O_RDWR | O_CLOEXEC)) {}

RandomAccessFile::~RandomAccessFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool RandomAccessFile::write_at(std::int64_t offset, std::string_view bytes) {
  if (descriptor_ < 0 || offset < 0) return false;
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(descriptor_, bytes.data(), bytes.size(), offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
  return true;
}

bool set_file_size(std::string_view path, std::int64_t size) {
  if (size < 0) return false;
  const int descriptor = ::open(host_path(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return false;
  const bool sized = ::ftruncate(descriptor, static_cast<off_t>(size)) == 0;
  return ::close(descriptor) == 0 && sized;
}

bool sync_file_data(std::string_view path) {
  const int descriptor = ::open(host_path(path).c_str(), O_RDONLY | O_CLOEXEC);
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
