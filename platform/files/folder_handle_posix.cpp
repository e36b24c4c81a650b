/*
 * Implements FolderHandle on POSIX with handle_ holding the folder's descriptor: every lookup,
 * create, rename and removal is an *at call relative to it, with O_NOFOLLOW or AT_SYMLINK_NOFOLLOW
 * on the last step. path_ is text carried along, which open_folder extends. The lock is flock on
 * that descriptor, so Claim stays empty.
 */
#include "platform/files/folder_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/temporary_file.h"

namespace platform::files {
namespace {

std::string c_name(std::string_view name) { return std::string(name); }

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

struct FolderHandle::Claim {};

// An empty path opens the current folder; on failure open gives -1, so is_open() is false, and
// O_DIRECTORY makes a file fail too.
FolderHandle FolderHandle::open(const std::string& host_path) {
  return FolderHandle(
      ::open(host_path.empty() ? "." : host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), host_path);
}

FolderHandle::~FolderHandle() {
  if (handle_ >= 0) ::close(fd_of(handle_));
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = -1;
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(fd_of(handle_));
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

// flock's lock belongs to the open file, which a duplicate shares.
FolderHandle FolderHandle::duplicate() const {
  return FolderHandle(::fcntl(fd_of(handle_), F_DUPFD_CLOEXEC, 0), path_);
}

FolderItem FolderHandle::look(std::string_view name) const {
  struct stat info {};
  // Any failure, a missing name included, yields the default FolderItem: Missing with id 0.
  if (::fstatat(fd_of(handle_), c_name(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {};
  FolderItem::Kind kind = S_ISREG(info.st_mode)   ? FolderItem::File
                          : S_ISDIR(info.st_mode) ? FolderItem::Folder
                          : S_ISLNK(info.st_mode) ? FolderItem::Link
                                                  : FolderItem::Other;
  // The inode number, so ids compare only within one file system.
  return {kind, static_cast<std::uint64_t>(info.st_ino)};
}

FolderHandle FolderHandle::open_folder(std::string_view name) const {
  // O_NOFOLLOW fails on a link as the last step. Example: path_ "/data" and name "maps" give
  // "/data/maps"; an empty path_ gives "maps".
  return FolderHandle(
      ::openat(fd_of(handle_), c_name(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
      path_.empty() ? std::string(name) : path_ + "/" + std::string(name));
}

bool FolderHandle::make_folder(std::string_view name) const {
  return ::mkdirat(fd_of(handle_), c_name(name).c_str(), 0777) == 0;
}

NewFile FolderHandle::create_temporary() const {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = random_temporary_name();
    // 0666 less the umask, as an ordinary create gives: unpacked files must not turn private.
    int fd =
        ::openat(fd_of(handle_), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a name clash is retried, up to 100 times; any other error returns a NewFile that was
    // not created.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return {};
    // The id of the file actually created, to compare later with look(name).id.
    struct stat info {};
    ::fstat(fd, &info);
    return NewFile(fd, std::move(name), static_cast<std::uint64_t>(info.st_ino));
  }
  return {};
}

std::optional<std::string> FolderHandle::read_file(std::string_view name) const {
  int fd = ::openat(fd_of(handle_), c_name(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  ssize_t got;
  // Reads until end or error, retrying EINTR; a 150000-byte file arrives as 65536, 65536 and 18928
  // bytes, then 0.
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // An error after a partial read drops what was read.
  if (got < 0) return std::nullopt;
  return bytes;
}

ExchangeResult FolderHandle::exchange(std::string_view first, std::string_view second) const {
  // RENAME_EXCHANGE swaps the two names in one step and needs both to exist.
  if (::renameat2(fd_of(handle_), c_name(first).c_str(), fd_of(handle_), c_name(second).c_str(),
                  RENAME_EXCHANGE) == 0) {
    return ExchangeResult::Done;
  }
  // vfat and FUSE file systems such as ntfs-3g know no exchange
  return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? ExchangeResult::Unsupported
                                                                : ExchangeResult::Failed;
}

bool FolderHandle::rename(std::string_view from, std::string_view to) const {
  return ::renameat(fd_of(handle_), c_name(from).c_str(), fd_of(handle_), c_name(to).c_str()) == 0;
}

bool FolderHandle::remove_file(std::string_view name) const {
  return ::unlinkat(fd_of(handle_), c_name(name).c_str(), 0) == 0;
}

bool FolderHandle::remove_folder(std::string_view name) const {
  return ::unlinkat(fd_of(handle_), c_name(name).c_str(), AT_REMOVEDIR) == 0;
}

std::vector<std::string> FolderHandle::names() const {
  std::vector<std::string> names;
  // fdopendir takes ownership of the descriptor it gets and closedir closes it, so a duplicate
  // keeps handle_ open; the duplicate shares the read position, hence the rewind.
  int copy = ::dup(fd_of(handle_));
  DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (!listing) {
    if (copy >= 0) ::close(copy);
    return names;
  }
  ::rewinddir(listing);
  while (const dirent* item = ::readdir(listing)) {
    std::string_view name = item->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

bool FolderHandle::sync() const { return sync_file(fd_of(handle_)); }

bool FolderHandle::sync_file_system() const { return ::syncfs(fd_of(handle_)) == 0; }

bool FolderHandle::lock(bool wait) const {
  int rc;
  // With LOCK_NB a held lock fails at once; an interrupted wait is retried.
  do rc = ::flock(fd_of(handle_), LOCK_EX | (wait ? 0 : LOCK_NB));
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace platform::files
