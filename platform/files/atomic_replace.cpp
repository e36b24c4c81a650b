#include "platform/files/atomic_replace.h"

#include <filesystem>
#include <map>
#include <memory>

#include "platform/files/host_paths.h"
#include "platform/files/temporary_file.h"

namespace platform::files {
namespace {

std::string canonical_key(const std::string& host_path) {
  std::error_code error;
  const std::filesystem::path canonical =
      std::filesystem::weakly_canonical(path_of_utf8(host_path), error);
  return error ? host_path : utf8_of(canonical);
}

}  // namespace

std::mutex& write_lock_for(const std::string& host_path) {
  // Entries are never removed: a program writes a handful of such files in its lifetime, and a
  // mutex must outlive every thread that may still wait on it.
  static std::mutex map_lock;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard<std::mutex> guard(map_lock);
  auto& lock = locks[canonical_key(host_path)];
  if (!lock) lock = std::make_unique<std::mutex>();
  return *lock;
}

bool replace_file_atomically(const std::string& host_path, std::string_view bytes) {
  const std::filesystem::path target = path_of_utf8(host_path);
  TemporaryFile temporary(target.parent_path().empty() ? "." : target.parent_path());
  if (!temporary.created()) return false;
  temporary.take_permissions_of(target);
  if (!temporary.write_all(bytes) || !temporary.finish(true) || !temporary.commit(target)) {
    return false;
  }
  sync_folder(target.parent_path());
  return true;
}

}  // namespace platform::files
