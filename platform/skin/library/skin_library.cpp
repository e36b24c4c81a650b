// The skin library's one entry point. Built as a library that the program writes beside itself
// and loads at start-up: on Linux a shared object that changes the global look of the program's
// FLTK, on Windows a DLL that subclasses the program's native windows.
#include <cstddef>

#include "platform/skin/library/dress.h"
#include "platform/skin/skin_format.h"

// Attaches a skin file to the program's windows. The text and the three integers are reserved
// and ignored. A missing, malformed or truncated file gives the windows back their own look.
// Returns 1 when the skin was applied, 0 otherwise.
#if defined(_WIN32)
#define SKIN_LIBRARY_EXPORT __declspec(dllexport)
#else
#define SKIN_LIBRARY_EXPORT __attribute__((visibility("default")))
#endif

extern "C" SKIN_LIBRARY_EXPORT int SkinH_AttachRes(
    const unsigned char* skin, int length, const char* /*reserved_text*/, int, int, int) {
  auto theme = length > 0 ? platform::skin::parse_skin(skin, static_cast<std::size_t>(length))
                          : std::nullopt;
  if (!theme) {
    skin_library::undress();
    return 0;
  }
  skin_library::dress(*theme);
  return 1;
}
