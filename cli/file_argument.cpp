/*
 * Checks command-line texts before the engine gets them: exact_gbk keeps a GBK conversion only
 * when converting it back to UTF-8 gives the same text, and engine_path_of makes FILE absolute and
 * normalized, turns it into the engine's Windows-style path, converts that back to a host path and
 * accepts it only when it comes back unchanged or names the same place. path_of_utf8 builds the
 * path objects for both steps.
 */
#include "cli/file_argument.h"

#include <filesystem>

#include "platform/codepage/codepage.h"
#include "platform/files/files.h"

namespace cli {

std::optional<std::string> exact_gbk(const std::string& utf8) {
  std::string gbk = platform::codepage::utf8_to_gbk(utf8);
  if (platform::codepage::gbk_to_utf8(gbk) != utf8) return std::nullopt;
  return gbk;
}

std::filesystem::path path_of_utf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

namespace {

// A prefix's drives are links (its z: is /), so a path may come back through one of them and still
// name the same file.
bool same_place(const std::filesystem::path& host, const std::filesystem::path& comes_back) {
  std::error_code failed;
  // The file names must match exactly, while the folders are compared as files on disk; a folder
  // that does not exist sets failed, which counts as another place.
  return host.filename() == comes_back.filename() &&
         std::filesystem::equivalent(host.parent_path(), comes_back.parent_path(), failed) && !failed;
}

}  // namespace

std::optional<std::string> engine_path_of(const std::string& file, std::string& error) {
  std::error_code failed;
  const std::filesystem::path absolute =
      std::filesystem::absolute(path_of_utf8(file), failed).lexically_normal();
  if (failed || !absolute.has_filename()) {
    error = "FILE must name a file: " + file;
    return std::nullopt;
  }
  if (std::filesystem::is_directory(absolute, failed)) {
    error = "FILE is a folder; name the file to write: " + file;
    return std::nullopt;
  }
  const std::u8string host_text = absolute.u8string();
  const std::string host(host_text.begin(), host_text.end());
  std::string engine_path = platform::files::windows_path(host);
  const std::string comes_back = platform::files::host_path(engine_path);
  if (comes_back != host && !same_place(absolute, path_of_utf8(comes_back))) {
    error = "FILE cannot be written under its own name (the engine names files in GBK, with \\ as a "
            "folder separator): " + file + " would become " + comes_back;
    return std::nullopt;
  }
  return engine_path;
}

}  // namespace cli
