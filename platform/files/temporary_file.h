// The one way this program writes a file that must appear whole or not at all: a new file beside
// the target under a short hidden name, flushed when asked, then renamed over the target. The
// name does not grow with the target's, so a target whose name fills the file system's limit
// can still be written. Internal to platform/.
#pragma once
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::files {

// Writes all bytes, retrying interrupted and partial writes; false on an error.
bool write_all(int fd, std::string_view bytes);

// Flushes a file's data to disk.
bool sync_file(int fd);

// Makes a rename within folder durable; a folder that cannot be synced is no reason to fail.
void sync_folder(const std::filesystem::path& folder);

// Flushes a new file to disk when sync is set, gives it its modification time (when known) and
// closes it; fd becomes -1.
bool finish_file(int& fd, bool sync, std::optional<std::time_t> modified);

class TemporaryFile {
 public:
  TemporaryFile() = default;
  // Creates an empty hidden file in folder, with the mode an ordinary create would give; check
  // created().
  explicit TemporaryFile(const std::filesystem::path& folder);
  ~TemporaryFile();  // removes the file unless it was committed
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool created() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }  // -1 once closed; the C runtime's descriptor on Windows

  bool write_all(std::string_view bytes) { return files::write_all(fd_, bytes); }
  // Gives the open file the permissions of an existing file (nothing when there is none, and
  // nothing on Windows, whose files inherit their folder's).
  void take_permissions_of(const std::filesystem::path& file);
  // Flushes to disk when sync is set, gives the file its modification time (when known) and
  // closes it.
  bool finish(bool sync, std::optional<std::time_t> modified = std::nullopt);
  // Renames the closed file over target; afterwards this object owns nothing.
  bool commit(const std::filesystem::path& target);
  // Swaps the closed file with an existing target in one step: target gets the new content and
  // this object now owns the old, so swapping back undoes it.
  bool exchange(const std::filesystem::path& target);

 private:
  void discard();

  std::string path_;  // not a path object: thousands of them wait at once while an archive unpacks
  int fd_ = -1;
};

}  // namespace platform::files
