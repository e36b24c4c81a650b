#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "platform/codepage/wide_windows.h"
#include "platform/files/folder_handle.h"
#include "platform/files/host_paths.h"

// Windows opens a name below a folder only by its whole path. The folder's handle is opened
// without delete sharing, so the folder cannot be renamed or removed while it is held and its
// path keeps naming it; every name below it is opened as itself (FILE_FLAG_OPEN_REPARSE_POINT),
// and a reparse point (a symbolic link or a junction) is reported as a link and never entered.

namespace platform::files {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::wstring wide_name(std::string_view name) {
  std::wstring wide = codepage::to_wide(name, codepage::kUtf8CodePage);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

std::wstring below(const std::string& folder, std::string_view name) {
  return codepage::to_wide(folder, codepage::kUtf8CodePage) + L"\\" + wide_name(name);
}

// The item itself, link or not, opened with the access asked for; INVALID_HANDLE_VALUE if none.
HANDLE open_item(const std::wstring& path, DWORD access, DWORD share) {
  return ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Wine reports a link made on the Linux side as a reparse point only when asked by name, not
// through a handle opened to it; Windows says the same both ways.
bool named_reparse_point(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

FolderItem item_of(HANDLE item) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(item, &info)) return {};
  FolderItem::Kind kind = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FolderItem::Link
                          : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)  ? FolderItem::Folder
                          : ::GetFileType(item) == FILE_TYPE_DISK               ? FolderItem::File
                                                                                : FolderItem::Other;
  return {kind, static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

// The path the system resolved for an open folder: links on the way are the caller's, and are
// not walked again for the names below it.
std::string resolved_path(HANDLE folder, const std::wstring& fallback) {
  wchar_t buffer[32768];
  DWORD length = ::GetFinalPathNameByHandleW(folder, buffer, 32768, FILE_NAME_NORMALIZED);
  std::wstring path = length > 0 && length < 32768 ? std::wstring(buffer, length) : fallback;
  if (path.starts_with(L"\\\\?\\") && !path.starts_with(L"\\\\?\\UNC\\")) path.erase(0, 4);
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return codepage::from_wide(path, codepage::kUtf8CodePage);
}

// A read-only file refuses to be replaced or deleted on Windows; unpacking replaces it all the same.
template <typename Operation>
bool even_read_only(const std::wstring& path, Operation operation) {
  if (operation()) return true;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (::GetLastError() != ERROR_ACCESS_DENIED && attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return false;
  ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return operation();
}

// Folders locked by this process: a second lock on one of them from here waits or fails as one
// from another process does.
std::mutex locked_mutex;
std::condition_variable locked_changed;
std::set<std::wstring> locked_folders;

}  // namespace

// Across processes, a named mutex per folder (its volume and file index); the system gives it
// up when the process ends.
struct FolderHandle::Claim {
  std::wstring key;
  HANDLE mutex = nullptr;
  ~Claim() {
    if (mutex) {
      ::ReleaseMutex(mutex);
      ::CloseHandle(mutex);
    }
    std::lock_guard<std::mutex> guard(locked_mutex);
    locked_folders.erase(key);
    locked_changed.notify_all();
  }
};

FolderHandle FolderHandle::open(const std::string& host_path) {
  const std::wstring wide = path_of_utf8(host_path.empty() ? "." : host_path).wstring();
  const HANDLE folder =
      ::CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return {};
  if (item_of(folder).kind != FolderItem::Folder) {
    ::CloseHandle(folder);
    return {};
  }
  return FolderHandle(reinterpret_cast<std::intptr_t>(folder), resolved_path(folder, wide));
}

FolderHandle::~FolderHandle() {
  if (handle_ != -1) ::CloseHandle(handle_of(handle_));
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), claim_(std::move(other.claim_)) {
  other.handle_ = -1;
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) ::CloseHandle(handle_of(handle_));
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    claim_ = std::move(other.claim_);
    other.handle_ = -1;
  }
  return *this;
}

FolderHandle FolderHandle::duplicate() const {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle_of(handle_), ::GetCurrentProcess(), &copy, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
    return {};
  }
  FolderHandle duplicate(reinterpret_cast<std::intptr_t>(copy), path_);
  duplicate.claim_ = claim_;
  return duplicate;
}

FolderItem FolderHandle::look(std::string_view name) const {
  const std::wstring path = below(path_, name);
  const HANDLE item = open_item(path, FILE_READ_ATTRIBUTES, kShareAll);
  if (item == INVALID_HANDLE_VALUE) return {};
  FolderItem found = item_of(item);
  if (named_reparse_point(path)) found.kind = FolderItem::Link;
  ::CloseHandle(item);
  return found;
}

FolderHandle FolderHandle::open_folder(std::string_view name) const {
  const std::wstring path = below(path_, name);
  const HANDLE folder = open_item(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (folder == INVALID_HANDLE_VALUE) return {};
  // Held open, the folder cannot be swapped for a link between the open and the look by name.
  if (item_of(folder).kind != FolderItem::Folder || named_reparse_point(path)) {
    ::CloseHandle(folder);
    return {};
  }
  return FolderHandle(reinterpret_cast<std::intptr_t>(folder), path_ + "\\" + std::string(name));
}

bool FolderHandle::make_folder(std::string_view name) const {
  return ::CreateDirectoryW(below(path_, name).c_str(), nullptr) != 0;
}

NewFile FolderHandle::create_temporary() const {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = random_temporary_name();
    // CREATE_NEW never opens what is there, a link included.
    const HANDLE file = ::CreateFileW(below(path_, name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return {};
    }
    const std::uint64_t id = item_of(file).id;
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_BINARY);
    if (fd < 0) {
      ::CloseHandle(file);
      ::DeleteFileW(below(path_, name).c_str());
      return {};
    }
    return NewFile(fd, std::move(name), id);
  }
  return {};
}

std::optional<std::string> FolderHandle::read_file(std::string_view name) const {
  const HANDLE file = open_item(below(path_, name), GENERIC_READ, kShareAll);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> bytes;
  if (item_of(file).kind == FolderItem::File) {
    bytes.emplace();
    char buffer[65536];
    DWORD got = 0;
    BOOL read;
    while ((read = ::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) bytes->append(buffer, got);
    if (!read) bytes.reset();
  }
  ::CloseHandle(file);
  return bytes;
}

ExchangeResult FolderHandle::exchange(std::string_view, std::string_view) const {
  return ExchangeResult::Unsupported;
}

bool FolderHandle::rename(std::string_view from, std::string_view to) const {
  const std::wstring source = below(path_, from), target = below(path_, to);
  return even_read_only(target, [&] {
    return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  });
}

bool FolderHandle::remove_file(std::string_view name) const {
  const std::wstring path = below(path_, name);
  FolderItem item = look(name);
  // A link to a folder is removed as a folder is; what it points to is not touched.
  if (item.kind == FolderItem::Link && ::RemoveDirectoryW(path.c_str())) return true;
  if (item.kind == FolderItem::Folder) return false;
  return even_read_only(path, [&] { return ::DeleteFileW(path.c_str()) != 0; });
}

bool FolderHandle::remove_folder(std::string_view name) const {
  if (look(name).kind != FolderItem::Folder) return false;
  return ::RemoveDirectoryW(below(path_, name).c_str()) != 0;
}

std::vector<std::string> FolderHandle::names() const {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(below(path_, "*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(codepage::from_wide(name, codepage::kUtf8CodePage));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

bool FolderHandle::sync() const { return true; }

bool FolderHandle::sync_file_system() const { return true; }

bool FolderHandle::lock(bool wait) const {
  if (claim_) return true;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle_of(handle_), &info)) return false;
  const std::wstring key = L"Local\\mapswitch-folder-" + std::to_wstring(info.dwVolumeSerialNumber) +
                           L"-" + std::to_wstring(info.nFileIndexHigh) + L"-" +
                           std::to_wstring(info.nFileIndexLow);
  {
    std::unique_lock<std::mutex> guard(locked_mutex);
    while (locked_folders.count(key)) {
      if (!wait) return false;
      locked_changed.wait(guard);
    }
    locked_folders.insert(key);
  }
  auto claim = std::make_shared<Claim>();
  claim->key = key;
  claim->mutex = ::CreateMutexW(nullptr, FALSE, key.c_str());
  const DWORD waited = claim->mutex ? ::WaitForSingleObject(claim->mutex, wait ? INFINITE : 0) : WAIT_FAILED;
  // An abandoned mutex is one whose holder ended without giving it up: ours now.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    if (claim->mutex) ::CloseHandle(claim->mutex);
    claim->mutex = nullptr;
    return false;  // the claim's end takes the folder off this process's list
  }
  claim_ = std::move(claim);
  return true;
}

}  // namespace platform::files
