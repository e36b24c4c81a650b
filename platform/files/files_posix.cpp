#include "platform/files/files.h"

#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/codepage/codepage.h"
#include "platform/files/host_paths.h"

namespace fs = std::filesystem;

namespace platform::files {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool has_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Where a drive letter's root lies on the host.
std::string drive_root(char letter) {
  char lower = static_cast<char>(letter | 0x20);
  std::string link = wine_prefix() + "/dosdevices/" + lower + ":";
  std::error_code error;
  if (fs::exists(fs::symlink_status(link, error))) return link;
  if (lower == 'c') return wine_prefix() + "/drive_c";
  if (lower == 'z') return "";
  return link;
}

fs::path host(std::string_view path) { return fs::path(host_path(path)); }

}  // namespace

std::string wine_prefix() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.wine";
}

std::string executable_folder() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::current_path(error).string() : exe.parent_path().string();
}

std::string user_data_folder() {
  // A relative XDG_DATA_HOME is to be ignored, as it would depend on the current folder.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
    return std::string(data) + "/mapswitch";
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* user = ::getpwuid(::getuid());
    home = user ? user->pw_dir : "";
  }
  return std::string(home) + "/.local/share/mapswitch";
}

bool folder_is_writable(std::string_view folder) {
  if (folder.empty()) return false;
  std::string probe = std::string(folder) + "/.mapswitch-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

// Whatever lies under /usr was installed there (by a package, or by a build's install step):
// the folder holds only what does not change while programs run, even where root could write it.
bool is_installed_copy(std::string_view program_folder) {
  return program_folder == "/usr" || program_folder.starts_with("/usr/");
}

std::string host_path(std::string_view windows_path) {
  std::string utf8 = codepage::gbk_to_utf8(windows_path.substr(0, windows_path.find('\0')));
  std::string_view rest = utf8;
  std::string out;
  bool absolute = false;
  if (has_drive(rest)) {
    out = drive_root(rest[0]);
    absolute = true;
    rest.remove_prefix(2);
  } else if (!rest.empty() && is_separator(rest[0])) {
    absolute = true;  // the root of the current drive, and the program runs from Z:
  }
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    if (end > start) {
      if (absolute || !out.empty()) out += '/';
      out.append(rest.substr(start, end - start));
    }
    start = end + 1;
  }
  return out.empty() && absolute ? "/" : out;
}

std::string windows_path(std::string_view host_path) {
  std::string path(host_path);
  std::replace(path.begin(), path.end(), '/', '\\');
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  return codepage::utf8_to_gbk("Z:" + (path == "\\" ? std::string() : path));
}


bool delete_file(std::string_view path) {
  return ::unlink(host_path(path).c_str()) == 0;
}

bool rename_file(std::string_view from, std::string_view to) {
  return std::rename(host_path(from).c_str(), host_path(to).c_str()) == 0;
}

namespace {

// The DOS attribute bits that Wine keeps in user.DOSATTRIB as "0x<hex>".
constexpr unsigned kDosReadOnly = 0x01, kDosHidden = 0x02, kDosArchive = 0x20;

}  // namespace

void set_attributes(std::string_view path, const Attributes& attributes) {
  fs::path file = host(path);
  std::error_code error;
  // Read-only takes every write permission away; clearing it gives back the owner's alone, so a
  // file the program writes (the skin library it loads, say) never becomes writable by others.
  if (attributes.read_only) {
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, error);
  } else {
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, error);
  }
  unsigned bits = (attributes.read_only ? kDosReadOnly : 0) | (attributes.hidden ? kDosHidden : 0) |
                  (attributes.archive ? kDosArchive : 0);
  std::string value = "0x" + (std::ostringstream() << std::hex << bits).str();
  ::setxattr(file.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0);
}

Attributes attributes(std::string_view path) {
  fs::path file = host(path);
  Attributes result;
  std::error_code error;
  auto perms = fs::status(file, error).permissions();
  result.read_only = !error && (perms & fs::perms::owner_write) == fs::perms::none;
  char value[32] = {};
  ssize_t length = ::getxattr(file.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
  if (length > 0) {
    unsigned bits = static_cast<unsigned>(std::strtoul(value, nullptr, 16));
    result.hidden = bits & kDosHidden;
    result.archive = bits & kDosArchive;
  }
  return result;
}

}  // namespace platform::files
