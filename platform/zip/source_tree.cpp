#include "platform/zip/source_tree.h"

#include <algorithm>

#include "platform/files/host_paths.h"

namespace fs = std::filesystem;
using platform::files::FileStatus;
using platform::files::utf8_of;

namespace platform::zip {
namespace {

// Links inside the folder are never followed: a backup that quietly holds what a link points to
// (or leaves it out) is not the folder as it is, so a link stops the listing and is named.
class FolderLister {
 public:
  FolderLister(const fs::path& root, std::vector<SourceEntry>& entries, std::string& link)
      : entries_(entries), link_(link), root_(root) {}

  bool run() { return list(root_, ""); }

 private:
  bool list(const fs::path& folder, const std::string& prefix) {
    std::error_code error;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      children.push_back(it->path());
    }
    if (error) return false;
    std::sort(children.begin(), children.end(),
              [](const fs::path& a, const fs::path& b) { return utf8_of(a.filename()) < utf8_of(b.filename()); });
    for (const fs::path& child : children) {
      if (!add(child, prefix + utf8_of(child.filename()))) return false;
    }
    return true;
  }

  bool add(const fs::path& child, const std::string& name) {
    FileStatus status = files::status_of(utf8_of(child), false);
    if (status.kind == FileStatus::Missing) return false;
    if (status.kind == FileStatus::Link) {
      link_ = name;
      return false;
    }
    if (status.kind == FileStatus::Folder) {
      entries_.push_back({utf8_of(child), name + "/", true, 0, status.modified, {}});
      return list(child, name + "/");
    }
    if (status.kind == FileStatus::File) {
      entries_.push_back({utf8_of(child), name, false, status.size, status.modified, stamp_of(status)});
    }
    return true;  // devices, pipes and sockets have no content to keep
  }

  std::vector<SourceEntry>& entries_;
  std::string& link_;
  fs::path root_;
};

}  // namespace

FileStamp stamp_of(const FileStatus& status) { return {status.size, status.modified_ns, status.changed_ns}; }

bool list_folder(const fs::path& root, std::vector<SourceEntry>& entries, std::string& link) {
  link.clear();
  return FolderLister(root, entries, link).run();
}

bool describe_file(const fs::path& file, SourceEntry& entry) {
  // The file named is the caller's choice, link or not; what it is at this moment is read, and
  // the reader never follows a link.
  std::error_code error;
  fs::path real = fs::canonical(file, error);
  if (error) return false;
  FileStatus status = files::status_of(utf8_of(real), true);
  if (status.kind != FileStatus::File) return false;
  entry = {utf8_of(real), utf8_of(file.filename()), false, status.size, status.modified, stamp_of(status)};
  return true;
}

}  // namespace platform::zip
