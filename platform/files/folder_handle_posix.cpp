#include "platform/files/folder_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/files/temporary_file.h"

namespace platform::files {
namespace {

constexpr std::string_view kNameLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 6;

std::string random_temporary_name() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::string name(kTemporaryPrefix);
  for (std::size_t i = 0; i < kRandomLetters; ++i)
    name += kNameLetters[generator() % kNameLetters.size()];
  return name;
}

std::string c_name(std::string_view name) { return std::string(name); }

}  // namespace

bool is_temporary_name(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kRandomLetters ||
      !name.starts_with(kTemporaryPrefix))
    return false;
  return name.find_first_not_of(kNameLetters, kTemporaryPrefix.size()) == std::string_view::npos;
}

NewFile::~NewFile() {
  if (handle_ >= 0) ::close(handle_);
}

NewFile::NewFile(NewFile&& other) noexcept
    : handle_(other.handle_), name_(std::move(other.name_)), id_(other.id_) {
  other.handle_ = -1;
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = other.handle_;
    name_ = std::move(other.name_);
    id_ = other.id_;
    other.handle_ = -1;
  }
  return *this;
}

bool NewFile::write_all(std::string_view bytes) { return files::write_all(handle_, bytes); }

bool NewFile::finish(bool sync, std::optional<std::time_t> modified) {
  return finish_file(handle_, sync, modified);
}

FolderHandle FolderHandle::open(const std::string& host_path) {
  return FolderHandle(
      ::open(host_path.empty() ? "." : host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FolderHandle::~FolderHandle() {
  if (handle_ >= 0) ::close(handle_);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

FolderHandle FolderHandle::duplicate() const {
  return FolderHandle(::fcntl(handle_, F_DUPFD_CLOEXEC, 0));
}

FolderItem FolderHandle::look(std::string_view name) const {
  struct stat info {};
  if (::fstatat(handle_, c_name(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {};
  FolderItem::Kind kind = S_ISREG(info.st_mode)   ? FolderItem::File
                          : S_ISDIR(info.st_mode) ? FolderItem::Folder
                          : S_ISLNK(info.st_mode) ? FolderItem::Link
                                                  : FolderItem::Other;
  return {kind, static_cast<std::uint64_t>(info.st_ino)};
}

FolderHandle FolderHandle::open_folder(std::string_view name) const {
  return FolderHandle(
      ::openat(handle_, c_name(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool FolderHandle::make_folder(std::string_view name) const {
  return ::mkdirat(handle_, c_name(name).c_str(), 0777) == 0;
}

NewFile FolderHandle::create_temporary() const {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = random_temporary_name();
    // 0666 less the umask, as an ordinary create gives: unpacked files must not turn private.
    int fd =
        ::openat(handle_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return {};
    struct stat info {};
    ::fstat(fd, &info);
    return NewFile(fd, std::move(name), static_cast<std::uint64_t>(info.st_ino));
  }
  return {};
}

std::string FolderHandle::unused_temporary_name() const {
  std::string name;
  do name = random_temporary_name();
  while (look(name).kind != FolderItem::Missing);
  return name;
}

std::optional<std::string> FolderHandle::read_file(std::string_view name) const {
  int fd = ::openat(handle_, c_name(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (got < 0) return std::nullopt;
  return bytes;
}

ExchangeResult FolderHandle::exchange(std::string_view first, std::string_view second) const {
  if (::renameat2(handle_, c_name(first).c_str(), handle_, c_name(second).c_str(),
                  RENAME_EXCHANGE) == 0) {
    return ExchangeResult::Done;
  }
  // vfat and FUSE file systems such as ntfs-3g know no exchange
  return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? ExchangeResult::Unsupported
                                                                : ExchangeResult::Failed;
}

bool FolderHandle::rename(std::string_view from, std::string_view to) const {
  return ::renameat(handle_, c_name(from).c_str(), handle_, c_name(to).c_str()) == 0;
}

bool FolderHandle::remove_file(std::string_view name) const {
  return ::unlinkat(handle_, c_name(name).c_str(), 0) == 0;
}

bool FolderHandle::remove_folder(std::string_view name) const {
  return ::unlinkat(handle_, c_name(name).c_str(), AT_REMOVEDIR) == 0;
}

std::vector<std::string> FolderHandle::names() const {
  std::vector<std::string> names;
  int copy = ::dup(handle_);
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

bool FolderHandle::sync() const { return sync_file(handle_); }

bool FolderHandle::sync_file_system() const { return ::syncfs(handle_) == 0; }

bool FolderHandle::lock(bool wait) const {
  int rc;
  do rc = ::flock(handle_, LOCK_EX | (wait ? 0 : LOCK_NB));
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace platform::files
