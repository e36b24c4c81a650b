// What compress() packs: a folder's files and sub-folders, or a single file.
#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/file_status.h"

namespace platform::zip {

// What tells a file that was written to since it was listed: any write moves its change time.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

struct SourceEntry {
  std::string host_path;  // a plain string: a path object keeps its parsed steps, ten times the size
  std::string utf8_name;  // relative, "/"-separated; folders end with "/"
  bool is_folder = false;
  std::uint64_t size = 0;
  std::time_t modified = 0;
  FileStamp stamp;  // of a file, when it was listed
};

FileStamp stamp_of(const files::FileStatus& status);

// Every file and sub-folder below root, each folder before its contents, names in byte order.
// Anything else that is not a plain file or folder is left out, except a symbolic link, which is
// never followed: the listing stops there and link names it (UTF-8, relative). False when a
// folder cannot be listed, a file cannot be examined or there is a link.
bool list_folder(const std::filesystem::path& root, std::vector<SourceEntry>& entries, std::string& link);

// The single file under its bare name; false when it is no readable plain file.
bool describe_file(const std::filesystem::path& file, SourceEntry& entry);

}  // namespace platform::zip
