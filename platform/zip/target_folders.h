// The folders an unpack writes into, each reached from its target's own handle one step at a
// time and never through a link, so that a folder inside the target that is a link to somewhere
// else can lead no write out of the target. Folders are numbered as the journal lists them.
#pragma once
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files/folder_handle.h"
#include "platform/zip/swap_journal.h"

namespace platform::zip {

class TargetFolders {
 public:
  // What lies where a folder is wanted.
  enum class Found { Unknown, Folder, Missing, Link, NotAFolder, Unreachable };

  // root: the journal's folder; bases: the host paths of the journal's other bases.
  TargetFolders(files::FolderHandle root, std::vector<std::string> bases);

  // The number of the folder at path below the base, registering it and its parents.
  int folder(int base, const std::string& path);
  bool has_folder(int base, const std::string& path) const {
    return numbers_.count({base, path}) != 0;
  }
  const std::vector<JournalFolder>& folders() const { return folders_; }
  const std::vector<std::string>& bases() const { return bases_; }
  const files::FolderHandle& root() const { return root_; }

  // Looks along the folder's path without changing anything.
  Found inspect(int index);
  // Opens the folder, making it and its missing parents when make is set; nullptr when it cannot
  // be reached. Valid until the next call.
  const files::FolderHandle* open(int index, bool make);

  // Removes the folders marked made, innermost first, where they are empty.
  void remove_made_folders();
  void mark_made(int index) { folders_[index].made = true; }

  // Takes a journal's folders over as they are numbered there.
  void adopt(const std::vector<JournalFolder>& folders);

 private:
  const files::FolderHandle* base(int index);

  files::FolderHandle root_;
  std::vector<std::string> bases_;
  std::vector<files::FolderHandle> base_handles_;
  std::vector<JournalFolder> folders_;
  std::vector<int> parents_;  // -1 for a base
  std::vector<Found> found_;
  std::map<std::pair<int, std::string>, int> numbers_;
  // A few hundred open folders at most, the least recently used closed first: a pack with more
  // would run out of handles.
  struct OpenFolder {
    files::FolderHandle handle;
    std::list<int>::iterator age;
  };
  std::unordered_map<int, OpenFolder> open_;
  std::list<int> recent_;  // most recently used first
};

}  // namespace platform::zip
