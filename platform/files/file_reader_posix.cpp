/*
 * Implements read_file_range with one read-only descriptor. It checks that the path is a regular
 * file holding the whole range, then preads pieces of up to 1 MiB at advancing offsets into one
 * reused buffer and passes each to take.
 */
#include "platform/files/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/files/files.h"

namespace platform::files {

namespace {

constexpr std::size_t kPiece = 1 << 20;

// Closes the descriptor however the read ends, early returns included.
class ReadOnlyDescriptor {
 public:
  explicit ReadOnlyDescriptor(std::string_view path)
      : descriptor_(::open(host_path(path).c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ReadOnlyDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  ReadOnlyDescriptor(const ReadOnlyDescriptor&) = delete;
  ReadOnlyDescriptor& operator=(const ReadOnlyDescriptor&) = delete;

  // -1 unless a regular file is open.
  std::int64_t regular_size() const {
    struct stat info {};
    if (descriptor_ < 0 || ::fstat(descriptor_, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return info.st_size;
  }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace

bool read_file_range(std::string_view path, std::int64_t offset, std::int64_t length,
                     const std::function<bool(std::string_view)>& take) {
  if (offset < 0 || length < 0) return false;
  ReadOnlyDescriptor file(path);
  const std::int64_t size = file.regular_size();
  // Written as length > size - offset so that offset + length is never formed and cannot overflow.
  if (size < 0 || offset > size || length > size - offset) return false;
  ::posix_fadvise(file.get(), offset, length, POSIX_FADV_SEQUENTIAL);
  // The buffer is the smaller of length and 1 MiB. A zero length gives an empty vector, skips the
  // loop and returns true.
  std::vector<char> piece(static_cast<std::size_t>(std::min<std::int64_t>(length, kPiece)));
  while (length > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length, kPiece));
    const ssize_t got = ::pread(file.get(), piece.data(), want, offset);
    // An interrupted read is retried at the same offset. A short read just advances by got.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (!take({piece.data(), static_cast<std::size_t>(got)})) return false;
    offset += got;
    length -= got;
  }
  return true;
}

}  // namespace platform::files
