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

std::string run_directory() {
  std::lock_guard lock(run_directory_mutex);
  if (!run_directory_override.empty()) return windows_path(run_directory_override);
  if (const char* dir = std::getenv("MAPSWITCH_RUN_DIR"); dir && *dir) {
    return windows_path(utf8_of(fs::absolute(path_of_utf8(dir)).lexically_normal()));
  }
  return windows_path(executable_folder());
}

void override_run_directory(std::string_view host_dir) {
  std::lock_guard lock(run_directory_mutex);
  run_directory_override = host_dir;
}

bool exists(std::string_view path) {
  std::error_code error;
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
  if (in.bad()) return std::nullopt;
  return std::move(content).str();
}

bool write_file(std::string_view path, std::string_view bytes) {
  std::ofstream out(host(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace platform::files
