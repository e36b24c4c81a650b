// The look that the Windows skin library paints with: a skin's theme with every colour it leaves
// out filled in from the system's own colours.
#pragma once
#include <string>

#include "platform/skin/skin_format.h"

namespace skin_library {

struct Look {
  platform::skin::Rgb window_top, window_bottom, text, field, accent;
  platform::skin::Rgb button_top, button_bottom, border, status_bar, panel;
  platform::skin::ButtonStyle buttons = platform::skin::ButtonStyle::Scheme;
  platform::skin::WindowStyle window = platform::skin::WindowStyle::Flat;
  platform::skin::FrameStyle frames = platform::skin::FrameStyle::Scheme;
  int radius = 0;
  std::wstring font_face;  // empty: the windows' own fonts
  bool bold = false;
};

// The look of the skin attached now; only meaningful while windows are dressed.
const Look& current_look();

}  // namespace skin_library
