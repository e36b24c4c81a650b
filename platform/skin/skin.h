// Loading the skin library and handing it a skin file.
#pragma once
#include <string_view>

namespace platform::skin {

enum class AttachResult {
  Attached,         // the library's function ran (whatever it made of the skin)
  LibraryNotFound,  // the file is missing or is no loadable library
  FunctionMissing,  // the library has no SkinH_AttachRes
};

// Loads the library at a Windows-style GBK path and calls its SkinH_AttachRes with the skin
// file's bytes (empty: no skin). A library that was attached stays loaded until the program
// ends, since the windows draw through it.
AttachResult attach_skin(std::string_view library_path, std::string_view skin_file);

}  // namespace platform::skin
