#include "platform/skin/skin.h"

#include <dlfcn.h>

#include <string>

#include "platform/files/files.h"
#include "platform/skin/elf_check.h"

namespace platform::skin {

using AttachFunction = int (*)(const unsigned char*, int, const char*, int, int, int);

AttachResult attach_skin(std::string_view library_path, std::string_view skin_file) {
  // A path with a slash makes dlopen take this very file, never one found on a search path.
  std::string host = files::host_path(library_path);
  if (host.find('/') == std::string::npos) host = "./" + host;
  if (!segments_within_file(host)) return AttachResult::LibraryNotFound;
  void* library = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return AttachResult::LibraryNotFound;
  auto attach = reinterpret_cast<AttachFunction>(::dlsym(library, "SkinH_AttachRes"));
  if (!attach) {
    ::dlclose(library);
    return AttachResult::FunctionMissing;
  }
  attach(reinterpret_cast<const unsigned char*>(skin_file.data()),
         static_cast<int>(skin_file.size()), "", 0, 0, 0);
  return AttachResult::Attached;
}

}  // namespace platform::skin
