// A folder held open, and what lies in it reached by name only, never through a link: a folder
// below a held one is opened from it one step at a time, so a link in the way cannot lead a
// write elsewhere. New files get hidden temporary names and take their places by renames, which
// never follow a link either. Internal to platform/.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::files {

// Temporary files of ours are named this prefix and six letters or digits.
inline constexpr std::string_view kTemporaryPrefix = ".mapswitch-";
bool is_temporary_name(std::string_view name);
std::string random_temporary_name();

// What a name in a folder is, looked at without following a link.
struct FolderItem {
  enum Kind { Missing, File, Folder, Link, Other } kind = Missing;
  std::uint64_t id = 0;  // tells one file from another on its file system
};

enum class ExchangeResult { Done, Unsupported, Failed };

// A new file being written; closed by finish() or when it goes away.
class NewFile {
 public:
  NewFile() = default;
  NewFile(int handle, std::string name, std::uint64_t id)
      : handle_(handle), name_(std::move(name)), id_(id) {}
  ~NewFile();
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;

  bool created() const { return handle_ >= 0; }
  const std::string& name() const { return name_; }
  std::uint64_t id() const { return id_; }
  bool write_all(std::string_view bytes);
  // Flushes to disk when sync is set, gives the file its modification time (when known), closes.
  bool finish(bool sync, std::optional<std::time_t> modified = std::nullopt);

 private:
  int handle_ = -1;
  std::string name_;
  std::uint64_t id_ = 0;
};

class FolderHandle {
 public:
  FolderHandle() = default;
  // The folder at a host path; links on the way to it are followed: that path is the caller's.
  static FolderHandle open(const std::string& host_path);
  ~FolderHandle();
  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  bool is_open() const { return handle_ >= 0; }
  // A second handle to the same open folder, sharing its lock.
  FolderHandle duplicate() const;
  // name may also be a path below the folder: only its last step is looked at without
  // following a link.
  FolderItem look(std::string_view name) const;
  // Not open when the name is missing, a link or anything but a folder.
  FolderHandle open_folder(std::string_view name) const;
  bool make_folder(std::string_view name) const;

  // An empty file under a fresh temporary name, with the mode an ordinary create would give.
  NewFile create_temporary() const;
  // A temporary name that nothing in the folder has at the moment.
  std::string unused_temporary_name() const;
  std::optional<std::string> read_file(std::string_view name) const;

  // Unsupported where the file system (or the system: Windows) cannot swap two names in one step.
  ExchangeResult exchange(std::string_view first, std::string_view second) const;
  bool rename(std::string_view from, std::string_view to) const;  // replaces what `to` names
  bool remove_file(std::string_view name) const;
  bool remove_folder(std::string_view name) const;  // only an empty one
  std::vector<std::string> names() const;

  // Where a program cannot flush these (Windows), they do nothing and say true: its file systems
  // keep renames in their own journal.
  bool sync() const;              // the folder's own entries
  bool sync_file_system() const;  // everything written to the file system the folder is on
  // Excludes other processes doing the same until this handle closes; without wait, false when
  // another holds it.
  bool lock(bool wait) const;

 private:
  struct Claim;
  FolderHandle(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  std::intptr_t handle_ = -1;
  // Where the system reaches a name only by a whole path (Windows): the folder's own, fixed by the
  // open handle, which does not let the folder be renamed or removed.
  std::string path_;
  // The lock, where the system ties it to no handle (Windows); duplicates share it.
  mutable std::shared_ptr<Claim> claim_;
};

}  // namespace platform::files
