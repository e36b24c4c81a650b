/*
 * Numbers the folders an unpack touches under their bases and reaches each one from its parent's
 * handle, one path step at a time. folder() registers every parent before its child, so numbers
 * rise from outer to inner folders. inspect() and open() walk the parents_ chain up to a base;
 * open() keeps at most kMostOpen handles, by recent use. remove_made_folders() walks the numbers
 * backwards so that inner folders go first.
 */
#include "platform/zip/target_folders.h"

namespace platform::zip {
namespace {

constexpr std::size_t kMostOpen = 256;

// For "a/b/c" the leaf is "c" and the parent is "a/b"; a path without a slash is its own leaf, and
// its parent is the empty path of the base itself.
std::string leaf_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parent_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

TargetFolders::TargetFolders(files::FolderHandle root, std::vector<std::string> bases)
    : root_(std::move(root)), bases_(std::move(bases)), base_handles_(bases_.size()) {}

int TargetFolders::folder(int base, const std::string& path) {
  if (auto known = numbers_.find({base, path}); known != numbers_.end()) return known->second;
  // A parent is numbered before its folders, so going backwards removes folders before parents.
  int parent = path.empty() ? -1 : folder(base, parent_of(path));
  int number = static_cast<int>(folders_.size());
  numbers_.emplace(std::make_pair(base, path), number);
  folders_.push_back({base, path, false});
  parents_.push_back(parent);
  found_.push_back(Found::Unknown);
  return number;
}

void TargetFolders::adopt(const std::vector<JournalFolder>& folders) {
  for (const JournalFolder& item : folders) {
    // A folder that is already known keeps its number; only its made flag is taken from the
    // journal.
    int number = folder(item.base, item.path);
    folders_[number].made = item.made;
  }
}

const files::FolderHandle* TargetFolders::base(int index) {
  if (index == 0) return root_.is_open() ? &root_ : nullptr;
  files::FolderHandle& handle = base_handles_[index - 1];
  // Base handles open lazily, and each call tries again while the path will not open.
  if (!handle.is_open()) handle = files::FolderHandle::open(bases_[index - 1]);
  return handle.is_open() ? &handle : nullptr;
}

TargetFolders::Found TargetFolders::inspect(int index) {
  if (found_[index] != Found::Unknown) return found_[index];
  Found found;
  if (parents_[index] < 0) {
    found = base(folders_[index].base) ? Found::Folder : Found::Missing;
  } else {
    // A parent that is not a folder decides for the child as well: below a link or a missing
    // folder, the child gets the same finding without a look of its own.
    found = inspect(parents_[index]);
    if (found == Found::Folder) {
      // The parent is a folder and no link: looking along the path from the base follows none.
      const files::FolderHandle* from = base(folders_[index].base);
      switch (from ? from->look(folders_[index].path).kind : files::FolderItem::Other) {
        case files::FolderItem::Folder:
          found = Found::Folder;
          break;
        case files::FolderItem::Missing:
          found = Found::Missing;
          break;
        case files::FolderItem::Link:
          found = Found::Link;
          break;
        default:
          // from is null only when the base no longer opens, and the switch then reads Other, so
          // the finding is Unreachable.
          found = from ? Found::NotAFolder : Found::Unreachable;
          break;
      }
    }
  }
  found_[index] = found;
  return found;
}

const files::FolderHandle* TargetFolders::open(int index, bool make) {
  if (auto place = open_.find(index); place != open_.end()) {
    recent_.splice(recent_.begin(), recent_, place->second.age);
    return &place->second.handle;
  }
  if (parents_[index] < 0) return base(folders_[index].base);
  const files::FolderHandle* parent = open(parents_[index], make);
  if (!parent) return nullptr;
  std::string leaf = leaf_of(folders_[index].path);
  files::FolderHandle handle = parent->open_folder(leaf);
  if (!handle.is_open() && make && parent->make_folder(leaf)) handle = parent->open_folder(leaf);
  if (!handle.is_open()) return nullptr;
  // Evicting before the emplace keeps the cache at kMostOpen handles; base handles are never in
  // open_, so they are never closed here.
  if (open_.size() >= kMostOpen) {  // parent is not used past this point
    open_.erase(recent_.back());
    recent_.pop_back();
  }
  recent_.push_front(index);
  return &open_.emplace(index, OpenFolder{std::move(handle), recent_.begin()}).first->second.handle;
}

void TargetFolders::remove_made_folders() {
  for (int index = static_cast<int>(folders_.size()) - 1; index >= 0; --index) {
    if (!folders_[index].made || parents_[index] < 0) continue;
    // The folder's own cached handle is closed before the folder itself is removed.
    if (auto place = open_.find(index); place != open_.end()) {
      recent_.erase(place->second.age);
      open_.erase(place);
    }
    if (const files::FolderHandle* parent = open(parents_[index], false)) {
      parent->remove_folder(
          leaf_of(folders_[index].path));  // only when empty: what others put there stays
    }
  }
}

}  // namespace platform::zip
