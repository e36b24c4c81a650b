// Box types drawn in a skin's colours and shapes. FLTK keeps one table of box types for the
// whole program, so replacing an entry dresses every widget of that box type, in every window,
// open or created later.
#pragma once
#include "platform/skin/skin_format.h"

namespace skin_library {

struct BoxLook {
  platform::skin::Rgb window_top, window_bottom;
  platform::skin::Rgb button_top, button_bottom;
  platform::skin::Rgb border, status_bar, panel;
  platform::skin::ButtonStyle buttons = platform::skin::ButtonStyle::Scheme;
  platform::skin::WindowStyle window = platform::skin::WindowStyle::Flat;
  platform::skin::FrameStyle frames = platform::skin::FrameStyle::Scheme;
  int radius = 0;
};

// Replaces the box types the look changes; call after Fl::scheme, which resets them.
void install_boxes(const BoxLook& look);

}  // namespace skin_library
