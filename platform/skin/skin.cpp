/*
 * Loads the skin library and hands its attach function the skin bytes. Attached reports only that
 * the call was made, whatever the function returned.
 */
#include "platform/skin/skin.h"

#include "platform/skin/library_loader.h"

namespace platform::skin {

AttachResult attach_skin(std::string_view library_path, std::string_view skin_file) {
  LoadedLibrary library = load_attach_function(library_path);
  if (!library.attach) return library.result;
  library.attach(reinterpret_cast<const unsigned char*>(skin_file.data()),
                 static_cast<int>(skin_file.size()), "", 0, 0, 0);
  return AttachResult::Attached;
}

}  // namespace platform::skin
