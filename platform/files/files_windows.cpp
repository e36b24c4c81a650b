#include "platform/files/files.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/codepage/codepage.h"
#include "platform/files/host_paths.h"

namespace platform::files {
namespace {

// The system reads the core's Windows-style paths as they are, through the W functions.
std::wstring wide(std::string_view windows_path) {
  return path_of_utf8(host_path(windows_path)).wstring();
}

}  // namespace

// There is no prefix: drives are the system's own.
std::string wine_prefix() { return ""; }

std::string executable_folder() {
  std::wstring module(MAX_PATH, L'\0');
  for (;;) {
    const DWORD capacity = static_cast<DWORD>(module.size());
    const DWORD length = ::GetModuleFileNameW(nullptr, module.data(), capacity);
    if (length == 0) return utf8_of(std::filesystem::current_path());
    if (length < module.size()) {
      module.resize(length);
      break;
    }
    module.resize(module.size() * 2);
  }
  return utf8_of(std::filesystem::path(module).parent_path());
}

std::string user_data_folder() {
  PWSTR local = nullptr;
  std::filesystem::path folder;
  if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local) == S_OK) {
    folder = local;
  } else if (const wchar_t* variable = ::_wgetenv(L"LOCALAPPDATA"); variable && *variable) {
    folder = variable;
  }
  ::CoTaskMemFree(local);
  return utf8_of(folder / L"mapswitch");
}

bool folder_is_writable(std::string_view folder) {
  if (folder.empty()) return false;
  // A unique name, so that two copies starting at once do not take each other's file for a
  // folder they cannot write in.
  wchar_t probe[MAX_PATH];
  if (::GetTempFileNameW(path_of_utf8(folder).c_str(), L"msw", 0, probe) == 0) return false;
  ::DeleteFileW(probe);
  return true;
}

bool is_installed_copy(std::string_view program_folder) {
  if (program_folder.empty()) return false;
  const std::filesystem::path marker = path_of_utf8(program_folder) / MAPSWITCH_INSTALLED_MARKER;
  return ::GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A drive alone ("C:") is its root, as on Linux, where the core walks a path level by level from
// its drive; the system would read it as that drive's current folder.
std::string host_path(std::string_view windows_path) {
  std::string path = codepage::gbk_to_utf8(windows_path.substr(0, windows_path.find('\0')));
  if (path.size() == 2 && path[1] == ':') path += '\\';
  return path;
}

std::string windows_path(std::string_view host_path) {
  std::string path(host_path);
  std::replace(path.begin(), path.end(), '/', '\\');
  // A drive's root keeps its backslash ("C:\"), as the system writes it.
  while (path.size() > 1 && path.back() == '\\' && !(path.size() == 3 && path[1] == ':')) {
    path.pop_back();
  }
  return codepage::utf8_to_gbk(path);
}

// A file that another handle still holds open (a download's claim on its temporary file) would
// keep its name until that handle closes: it is renamed to a hidden name of its own first, so the
// name is free at once and the file goes when the last handle does.
bool delete_file(std::string_view path) {
  static std::atomic<unsigned> deletions{0};
  const std::filesystem::path file = path_of_utf8(host_path(path));
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const std::filesystem::path aside =
      file.parent_path() / (L".mapswitch-deleted-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(deletions.fetch_add(1)));
  if (!::MoveFileExW(file.c_str(), aside.c_str(), 0)) return ::DeleteFileW(file.c_str()) != 0;
  if (::DeleteFileW(aside.c_str())) return true;
  ::MoveFileExW(aside.c_str(), file.c_str(), 0);  // put back what could not be deleted
  return false;
}

bool rename_file(std::string_view from, std::string_view to) {
  return ::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void set_attributes(std::string_view path, const Attributes& attributes) {
  const std::wstring file = wide(path);
  const DWORD old = ::GetFileAttributesW(file.c_str());
  if (old == INVALID_FILE_ATTRIBUTES) return;
  constexpr DWORD kOurs = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  DWORD bits = (old & ~kOurs & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)) |
               (attributes.read_only ? FILE_ATTRIBUTE_READONLY : 0) |
               (attributes.hidden ? FILE_ATTRIBUTE_HIDDEN : 0) |
               (attributes.archive ? FILE_ATTRIBUTE_ARCHIVE : 0);
  ::SetFileAttributesW(file.c_str(), bits ? bits : FILE_ATTRIBUTE_NORMAL);
}

Attributes attributes(std::string_view path) {
  const DWORD bits = ::GetFileAttributesW(wide(path).c_str());
  if (bits == INVALID_FILE_ATTRIBUTES) return {};
  return {(bits & FILE_ATTRIBUTE_READONLY) != 0, (bits & FILE_ATTRIBUTE_HIDDEN) != 0,
          (bits & FILE_ATTRIBUTE_ARCHIVE) != 0};
}

}  // namespace platform::files
