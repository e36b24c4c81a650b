// What a file is and when it last changed, looked at by path or through an open file, and a file
// held open for reading at chosen offsets. Internal to platform/.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

namespace platform::files {

struct FileStatus {
  enum Kind { Missing, File, Folder, Link, Other } kind = Missing;
  std::uint64_t size = 0;
  std::time_t modified = 0;
  std::int64_t modified_ns = 0;  // since 1970, in nanoseconds
  std::int64_t changed_ns = 0;   // moves with any write to the file, whatever its times say
  std::uint64_t device = 0;      // tells one file system from another
};

// Missing when nothing is there or it cannot be looked at. Without follow_link, a link is
// reported as a Link, not as what it points to.
FileStatus status_of(const std::string& host_path, bool follow_link);

class ReadableFile {
 public:
  // Without follow_link, a link is not opened. Folders, pipes and devices are not either.
  ReadableFile(const std::string& host_path, bool follow_link);
  ~ReadableFile();
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  bool is_open() const { return handle_ != -1; }
  // Exactly length bytes at offset; false on an error or an early end of the file.
  bool read_at(std::uint64_t offset, std::size_t length, char* into) const;
  FileStatus status() const;  // of the open file, wherever its name went meanwhile

 private:
  std::intptr_t handle_ = -1;
};

}  // namespace platform::files
