// Host paths as the system's path objects. Internal to platform/.
//
// A host path is kept as UTF-8 text everywhere in platform/. std::filesystem::path reads a narrow
// text in the system's own code page on Windows (the ANSI one), so every conversion between the
// two goes through these.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::files {

inline std::filesystem::path path_of_utf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The folder of the program file, as a host path.
std::string executable_folder();

// The per-user folder for the program's data, as a host path; not created here.
std::string user_data_folder();

// Whether a file can be created in folder (a host path). Tried, not read from permissions, which
// say nothing true for an administrator or root.
bool folder_is_writable(std::string_view folder);

// Whether the program in program_folder (a host path) is an installed copy, whose files belong in
// the per-user data folder even where its own folder is writable (an administrator, UAC off,
// Wine, root): its uninstaller removes that folder's files. On Windows its installer leaves a
// marker beside the executables; on Linux it is any program under /usr.
bool is_installed_copy(std::string_view program_folder);

}  // namespace platform::files
