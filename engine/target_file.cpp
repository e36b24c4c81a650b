/*
 * Creates a download's temporary file at its full size after making any missing folders of its
 * path. MakeDirectoryPath walks the folder level by level from the left, creating each missing
 * level, and removes what it made when a later level cannot be created.
 */
#include "engine/target_file.h"

#include <vector>

#include "platform/files/files.h"
#include "platform/files/random_access_file.h"
#include "web/gbk_text.h"

namespace engine {

namespace {

constexpr std::string_view kSeparator = "\\";

// Splits at every backslash and keeps empty pieces: "D:\dl\new" gives "D:", "dl" and "new".
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> pieces;
  for (std::size_t at = web::gbk::find(path, kSeparator); at != web::gbk::npos;
       at = web::gbk::find(path, kSeparator)) {
    pieces.emplace_back(path.substr(0, at));
    path.remove_prefix(at + 1);
  }
  pieces.emplace_back(path);
  return pieces;
}

}  // namespace

void MakeDirectoryPath(std::string& directory) {
  if (web::gbk::trim_spaces(directory).empty()) return;
  if (directory.ends_with(kSeparator)) directory.pop_back();
  if (!platform::files::is_directory(directory)) {
    std::string level;
    std::string first_made;  // the first level this call makes: the root of what it undoes
    bool first_looked_at = true;
    for (const std::string& piece : split_path(directory)) {
      level = first_looked_at ? piece : level + std::string(kSeparator) + piece;
      // An existing level clears first_made, so only levels made after the last existing one are
      // removed.
      if (platform::files::is_directory(level)) {
        first_made.clear();
      } else {
        if (first_made.empty()) first_made = level;
        if (!platform::files::create_directory(level)) {
          // Nothing is removed when the failing level is the first one looked at or the first one
          // this call made.
          if (!first_looked_at && first_made != level) {
            platform::files::delete_directory_tree(first_made);
          }
          break;
        }
      }
      first_looked_at = false;
    }
  }
  directory.append(kSeparator);
}

void make_folders_of(std::string_view path) {
  const std::size_t last_separator = web::gbk::rfind(path, kSeparator);
  // A path with no separator gives a blank folder, so nothing is made; "D:\dl\a.tmp" gives
  // "D:\dl\".
  std::string directory =
      last_separator == web::gbk::npos ? "" : std::string(path.substr(0, last_separator + 1));
  MakeDirectoryPath(directory);
}

std::int32_t CreateTargetFile(std::string_view path, std::int32_t size) {
  make_folders_of(path);
  if (!platform::files::set_file_size(path, size)) return -1;
  platform::files::set_attributes(path, {.archive = true});
  return 1;
}

}  // namespace engine
