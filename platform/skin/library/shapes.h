// The arithmetic of the skin's shapes, the same on every system: colour blends for gradients and
// faded (inactive) parts, and the rows of a rounded box.
#pragma once
#include "platform/skin/skin_format.h"

namespace skin_library {

// The colour `t` of the way from `a` to `b` (0 gives a, 1 gives b).
platform::skin::Rgb mix(platform::skin::Rgb a, platform::skin::Rgb b, double t);

// How far row `row` of a box `h` high is indented at each side by corners of `radius`.
int corner_inset(int row, int h, int radius);

}  // namespace skin_library
