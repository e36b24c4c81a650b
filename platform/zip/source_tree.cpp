#include "platform/zip/source_tree.h"

#include <sys/stat.h>

#include <algorithm>

namespace fs = std::filesystem;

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
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    for (const fs::path& child : children) {
      if (!add(child, prefix + child.filename().string())) return false;
    }
    return true;
  }

  bool add(const fs::path& child, const std::string& name) {
    struct stat info {};
    if (::lstat(child.c_str(), &info) != 0) return false;
    if (S_ISLNK(info.st_mode)) {
      link_ = name;
      return false;
    }
    if (S_ISDIR(info.st_mode)) {
      entries_.push_back({child.string(), name + "/", true, 0, info.st_mtime, {}});
      return list(child, name + "/");
    }
    if (S_ISREG(info.st_mode)) {
      entries_.push_back({child.string(), name, false, static_cast<std::uint64_t>(info.st_size), info.st_mtime,
                          stamp_of(info)});
    }
    return true;  // devices, pipes and sockets have no content to keep
  }

  std::vector<SourceEntry>& entries_;
  std::string& link_;
  fs::path root_;
};

}  // namespace

FileStamp stamp_of(const struct stat& info) {
  constexpr std::int64_t kBillion = 1'000'000'000;
  return {static_cast<std::uint64_t>(info.st_size),
          info.st_mtim.tv_sec * kBillion + info.st_mtim.tv_nsec,
          info.st_ctim.tv_sec * kBillion + info.st_ctim.tv_nsec};
}

bool list_folder(const fs::path& root, std::vector<SourceEntry>& entries, std::string& link) {
  link.clear();
  return FolderLister(root, entries, link).run();
}

bool describe_file(const fs::path& file, SourceEntry& entry) {
  // The file named is the caller's choice, link or not; what it is at this moment is read, and
  // the reader never follows a link.
  std::error_code error;
  fs::path real = fs::canonical(file, error);
  struct stat info {};
  if (error || ::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  entry = {real.string(), file.filename().string(), false, static_cast<std::uint64_t>(info.st_size),
           info.st_mtime, stamp_of(info)};
  return true;
}

}  // namespace platform::zip
