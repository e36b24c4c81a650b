// A check of a DLL's file before the system's loader maps it. Internal to the Windows loader.
#pragma once
#include <filesystem>

namespace platform::skin {

// False when the file is a PE image cut short: its headers or the raw data of a section or its symbols reach past
// the end of the file. Wine maps such a file and runs whatever the missing pages turn into, and
// a library cut by a failed write must take the fatal path. Anything else is left to the loader.
bool sections_within_file(const std::filesystem::path& file);

}  // namespace platform::skin
