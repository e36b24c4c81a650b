/*
 * Gives each test a folder of its own, plus whole-file helpers. A ScratchFolder either takes the
 * path a parent passed through kChildScratchOrder, leaving its removal to that parent, or makes a
 * new one with new_scratch_folder and removes it, with everything inside, on destruction.
 */
#include "tests/support/scratch_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace test_support {

ScratchFolder::ScratchFolder() {
  const char* given = std::getenv(kChildScratchOrder);
  // An empty value counts as unset.
  given_ = given && *given;
  path_ = given_ ? fs::path(given) : new_scratch_folder();
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty() || given_) return;
  // Tests leave read-only files and folders behind; make them removable first.
  std::error_code error;
  // Errors are kept in error and end the loop instead of throwing from the destructor.
  for (auto it = fs::recursive_directory_iterator(path_, error); !error && it != fs::end(it);
       it.increment(error)) {
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::remove_all(path_, error);
}

void write_host_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_host_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace test_support
