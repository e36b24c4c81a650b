// The skin library's one entry point. Built as a shared object that the program writes beside
// itself and loads at start-up; it shares the program's FLTK, whose global look it changes.
#include <cstddef>

#include "platform/skin/library/dress.h"
#include "platform/skin/skin_format.h"

// Attaches a skin file to the program's windows. The text and the three integers are reserved
// and ignored. A missing, malformed or truncated file gives the windows back their own look.
// Returns 1 when the skin was applied, 0 otherwise.
extern "C" __attribute__((visibility("default"))) int SkinH_AttachRes(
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
