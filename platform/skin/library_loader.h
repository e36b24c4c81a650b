// Finding SkinH_AttachRes in the library's file: one twin per system. Internal to platform/skin.
#pragma once
#include <string_view>

#include "platform/skin/skin.h"

namespace platform::skin {

using AttachFunction = int (*)(const unsigned char*, int, const char*, int, int, int);

struct LoadedLibrary {
  AttachResult result = AttachResult::LibraryNotFound;
  AttachFunction attach = nullptr;  // set only with AttachResult::Attached
};

// Loads exactly the file at a Windows-style GBK path, never one found on a search path, and
// looks up its function. A library without the function is unloaded again.
LoadedLibrary load_attach_function(std::string_view library_path);

}  // namespace platform::skin
