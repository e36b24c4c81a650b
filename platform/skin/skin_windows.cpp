#include <windows.h>

#include <filesystem>
#include <system_error>

#include "platform/files/files.h"
#include "platform/files/host_paths.h"
#include "platform/skin/image_check_windows.h"
#include "platform/skin/library_loader.h"

namespace platform::skin {

LoadedLibrary load_attach_function(std::string_view library_path) {
  // A bare file name would send LoadLibraryW through the search path (the program's folder,
  // the system folders, PATH): a full path makes it take this very file.
  std::error_code error;
  const std::filesystem::path file =
      std::filesystem::absolute(files::path_of_utf8(files::host_path(library_path)), error);
  if (error || !sections_within_file(file)) return {};
  // A file that is no loadable image (error 193 for a cut or foreign one) must come back as a
  // failure, never as a system error box in front of the program's own message.
  DWORD old_mode = 0;
  ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
  HMODULE library = ::LoadLibraryW(file.wstring().c_str());
  ::SetThreadErrorMode(old_mode, nullptr);
  if (!library) return {};
  auto attach = reinterpret_cast<AttachFunction>(
      reinterpret_cast<void*>(::GetProcAddress(library, "SkinH_AttachRes")));
  if (!attach) {
    ::FreeLibrary(library);
    return {AttachResult::FunctionMissing, nullptr};
  }
  return {AttachResult::Attached, attach};
}

}  // namespace platform::skin
