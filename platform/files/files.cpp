/*
 * Implements the path-addressed file helpers by translating each Windows-style path through
 * host_path and calling std::filesystem or fstreams. It also chooses the run directory.
 * run_directory checks, in order, the value set by override_run_directory, then MAPSWITCH_RUN_DIR,
 * then a value computed once from the executable's folder. A mutex guards the override and this
 * sequence.
 */
#include "platform/files/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/files/host_paths.h"

namespace fs = std::filesystem;

namespace platform::files {
namespace {

std::mutex run_directory_mutex;
std::string run_directory_override;

fs::path host(std::string_view path) { return path_of_utf8(host_path(path)); }

}  // namespace

std::string run_directory_for(std::string_view program_folder) {
  if (const char* dir = std::getenv("MAPSWITCH_RUN_DIR"); dir && *dir) {
    // The variable's path is made absolute and normalized before it is turned back into a
    // Windows-style path.
    return windows_path(utf8_of(fs::absolute(path_of_utf8(dir)).lexically_normal()));
  }
  if (!is_installed_copy(program_folder) && folder_is_writable(program_folder)) {
    return windows_path(program_folder);
  }
  const std::string data = user_data_folder();
  std::error_code error;
  // A failure is left to the first file written there, which says where.
  fs::create_directories(path_of_utf8(data), error);
  return windows_path(data);
}

std::string run_directory() {
  std::lock_guard lock(run_directory_mutex);
  if (!run_directory_override.empty()) return windows_path(run_directory_override);
  // The variable is checked on every call rather than cached, so a value set later still takes
  // effect.
  if (const char* dir = std::getenv("MAPSWITCH_RUN_DIR"); dir && *dir) return run_directory_for("");
  // Asked often, and the answer does not change while the program runs: the file that tries the
  // program's folder is made once.
  static const std::string program_default = run_directory_for(executable_folder());
  return program_default;
}

void override_run_directory(std::string_view host_dir) {
  std::lock_guard lock(run_directory_mutex);
  run_directory_override = host_dir;
}

bool exists(std::string_view path) {
  std::error_code error;
  // symlink_status makes a dangling link count as existing.
  return fs::exists(fs::symlink_status(host(path), error));
}

bool is_file(std::string_view path) {
  std::error_code error;
  return fs::is_regular_file(host(path), error);
}

bool is_directory(std::string_view path) {
  std::error_code error;
  return fs::is_directory(host(path), error);
}

bool create_directory(std::string_view path) {
  std::error_code error;
  return fs::create_directory(host(path), error);
}

std::optional<std::string> read_file(std::string_view path) {
  std::ifstream in(host(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  // Only bad() is tested, since reaching the end of the file is the normal way the copy stops.
  if (in.bad()) return std::nullopt;
  return std::move(content).str();
}

bool write_file(std::string_view path, std::string_view bytes) {
  std::ofstream out(host(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Closing before the check means a failed final flush also gives false.
  return static_cast<bool>(out);
}

}  // namespace platform::files
