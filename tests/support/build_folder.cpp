/*
 * Finds the build folder: a non-empty environment variable wins, otherwise two folders above
 * /proc/self/exe.
 */
#include "tests/support/build_folder.h"

#include <cstdlib>

namespace test_support {

std::filesystem::path build_folder() {
  if (const char* set = std::getenv("MAPSWITCH_BUILD_DIR"); set && *set) return set;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

}  // namespace test_support
