#include <dlfcn.h>

#include <string>

#include "platform/files/files.h"
#include "platform/skin/elf_check.h"
#include "platform/skin/library_loader.h"

namespace platform::skin {

LoadedLibrary load_attach_function(std::string_view library_path) {
  // A path with a slash makes dlopen take this very file, never one found on a search path.
  std::string host = files::host_path(library_path);
  if (host.find('/') == std::string::npos) host = "./" + host;
  if (!segments_within_file(host)) return {};
  void* library = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return {};
  auto attach = reinterpret_cast<AttachFunction>(::dlsym(library, "SkinH_AttachRes"));
  if (!attach) {
    ::dlclose(library);
    return {AttachResult::FunctionMissing, nullptr};
  }
  return {AttachResult::Attached, attach};
}

}  // namespace platform::skin
