/*
 * Windows versions of the folder and command helpers: folder names from the process id and a
 * counter, and commands run through _popen.
 */
#include "tests/support/scratch_folder.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;

namespace test_support {

fs::path new_scratch_folder() {
  static std::atomic<unsigned> counter{0};
  // create_directory returns false for a name that already exists, so up to 100 counter values are
  // tried, e.g. mapswitch-test-4242-0, then -1, before an empty path is returned.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        fs::temp_directory_path() / ("mapswitch-test-" + std::to_string(::GetCurrentProcessId()) +
                                     "-" + std::to_string(counter++));
    std::error_code error;
    if (fs::create_directory(candidate, error)) return candidate;
  }
  return {};
}

std::string run_command(const std::string& command, int* status) {
  std::string output;
  // "rb" keeps the output bytes untranslated.
  FILE* pipe = ::_popen(command.c_str(), "rb");
  if (!pipe) {
    if (status) *status = -1;
    return output;
  }
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int rc = ::_pclose(pipe);
  // The raw value from _pclose is passed on as it is.
  if (status) *status = rc;
  return output;
}

}  // namespace test_support
