/*
 * Colour blending and the per-row corner insets from which the Windows painters build rounded
 * fills and outlines.
 */
#include "platform/skin/library/shapes.h"

#include <algorithm>
#include <cmath>

namespace skin_library {

platform::skin::Rgb mix(platform::skin::Rgb a, platform::skin::Rgb b, double t) {
  auto channel = [t](int x, int y) { return static_cast<unsigned char>(std::lround(x + (y - x) * t)); };
  return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

int corner_inset(int row, int h, int radius) {
  radius = std::min({radius, h / 2});
  int from_edge = std::min(row, h - 1 - row);
  if (from_edge >= radius) return 0;
  // Measured at the row's middle: radius 4 gives insets 2, 1, 0, 0 for rows 0 to 3.
  double dy = radius - from_edge - 0.5;
  return static_cast<int>(std::lround(radius - std::sqrt(std::max(0.0, radius * radius - dy * dy))));
}

}  // namespace skin_library
