// Files and folders addressed by Windows-style GBK paths ("C:\游戏\Game", "地图包\a.zip").
//
// On Linux paths map onto a Wine-style prefix ($WINEPREFIX, default ~/.wine): drive X: is
// <prefix>/dosdevices/x: when that link exists, else C: is <prefix>/drive_c and Z: is "/". On
// Windows they are the system's own paths. A path without a drive is relative to the current
// directory; "\" and "/" both separate.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform::files {

// The prefix's host folder: $WINEPREFIX, else ~/.wine. Empty on Windows, which has no prefix.
std::string wine_prefix();

// The host path (UTF-8) that a Windows-style GBK path names: a POSIX path on Linux, the same
// path in UTF-8 on Windows.
std::string host_path(std::string_view windows_path);

// The Windows-style GBK path of a host path: on Linux under Z: unless it lies in a mapped
// drive's folder; on Windows the same path with backslashes.
std::string windows_path(std::string_view host_path);

// Where the program keeps its files ("Z:\..." on Linux), without a trailing backslash:
// run_directory_for(the folder of the program file), decided once per run, unless
// MAPSWITCH_RUN_DIR or override_run_directory says otherwise.
std::string run_directory();
// The run directory of a program whose file lies in program_folder (a host path): that folder
// where a file can be made in it (a portable copy, a build), else the per-user data folder
// ($XDG_DATA_HOME/mapswitch, default ~/.local/share/mapswitch, on Linux; %LOCALAPPDATA%\mapswitch
// on Windows), created here: an installed program cannot write beside its file.
// MAPSWITCH_RUN_DIR overrides both.
std::string run_directory_for(std::string_view program_folder);
// Tests and the demo place the program's files elsewhere; empty restores the default.
void override_run_directory(std::string_view host_dir);

bool exists(std::string_view path);  // a file or a folder
bool is_file(std::string_view path);
bool is_directory(std::string_view path);

bool create_directory(std::string_view path);  // one level; false when it exists
bool delete_file(std::string_view path);
bool rename_file(std::string_view from, std::string_view to);  // replaces an existing target

std::optional<std::string> read_file(std::string_view path);
bool write_file(std::string_view path, std::string_view bytes);

struct Attributes {
  bool read_only = false;
  bool hidden = false;
  bool archive = false;
};
// On Linux read-only maps to the file mode, hidden and archive to the user.DOSATTRIB extended
// attribute where the file system keeps one; on Windows they are the file's own attributes.
// Failures are ignored, as callers never examine them.
void set_attributes(std::string_view path, const Attributes& attributes);
Attributes attributes(std::string_view path);

}  // namespace platform::files
