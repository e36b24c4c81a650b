/*
 * POSIX versions of the folder and command helpers, built on mkdtemp and popen.
 */
#include "tests/support/scratch_folder.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace test_support {

fs::path new_scratch_folder() {
  std::string pattern = (fs::temp_directory_path() / "mapswitch-test-XXXXXX").string();
  // mkdtemp rewrites XXXXXX in pattern's own buffer, so pattern then names the created folder; an
  // empty path means failure.
  return ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

std::string run_command(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return output;
  }
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  int rc = ::pclose(pipe);
  // Only a normal exit gives its status; death by a signal gives -1.
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return output;
}

}  // namespace test_support
