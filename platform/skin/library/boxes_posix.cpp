#include "platform/skin/library/boxes.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "platform/skin/library/shapes.h"

namespace skin_library {
namespace {

using platform::skin::Rgb;

BoxLook look;

Rgb rgb_of(Fl_Color colour) {
  unsigned char r, g, b;
  Fl::get_color(colour, r, g, b);
  return {r, g, b};
}

// Inactive widgets draw their boxes faded; Fl::box_color knows when.
Rgb shown(Rgb colour) {
  if (Fl::draw_box_active()) return colour;
  return mix(colour, rgb_of(FL_BACKGROUND_COLOR), 0.55);
}

void set(Rgb colour) { fl_color(colour.r, colour.g, colour.b); }

// Fills a rounded box row by row, from `top` to `bottom` colour.
void fill_rounded(int x, int y, int w, int h, Rgb top, Rgb bottom) {
  for (int row = 0; row < h; ++row) {
    int inset = corner_inset(row, h, look.radius);
    if (w - 2 * inset <= 0) continue;
    set(shown(mix(top, bottom, h > 1 ? static_cast<double>(row) / (h - 1) : 0)));
    fl_xyline(x + inset, y + row, x + w - 1 - inset);
  }
}

// The outline of a rounded box: the first and last pixels of every row, and the runs that join
// one corner row to the next.
void outline_rounded(int x, int y, int w, int h, Rgb colour) {
  set(shown(colour));
  int previous = -1;
  for (int row = 0; row < h; ++row) {
    int inset = corner_inset(row, h, look.radius);
    if (row == 0 || row == h - 1) {
      fl_xyline(x + inset, y + row, x + w - 1 - inset);
    } else {
      int from = std::min(inset, previous < 0 ? inset : previous);
      int to = std::max(inset, previous < 0 ? inset : previous);
      fl_xyline(x + from, y + row, x + std::max(from, to - 1));
      fl_xyline(x + w - 1 - std::max(from, to - 1), y + row, x + w - 1 - from);
    }
    previous = inset;
  }
}

// The colour a box of colour `c` is filled with: the window's own colour stands for the skin's
// choice, anything else was chosen by the widget and is kept.
bool is_default(Fl_Color c) { return c == FL_BACKGROUND_COLOR; }

void button_up(int x, int y, int w, int h, Fl_Color c) {
  Rgb top = look.button_top, bottom = look.button_bottom;
  if (!is_default(c)) top = bottom = rgb_of(c);
  if (look.buttons == platform::skin::ButtonStyle::Flat) bottom = top;
  fill_rounded(x, y, w, h, top, bottom);
  // A light line under the top edge gives the face some depth.
  if (look.buttons == platform::skin::ButtonStyle::Gradient && h > 4) {
    set(shown(mix(top, Rgb{255, 255, 255}, 0.35)));
    int inset = corner_inset(1, h, look.radius);
    fl_xyline(x + inset + 1, y + 1, x + w - 2 - inset);
  }
  outline_rounded(x, y, w, h, look.border);
}

// A pressed button and every well (picture box, progress bar): filled like a field, with a
// shadow under the top edge.
void well(int x, int y, int w, int h, Fl_Color c) {
  Rgb fill = rgb_of(is_default(c) ? FL_BACKGROUND2_COLOR : c);
  fill_rounded(x, y, w, h, fill, fill);
  if (h > 4) {
    set(shown(mix(fill, look.border, 0.45)));
    int inset = corner_inset(1, h, look.radius);
    fl_xyline(x + inset + 1, y + 1, x + w - 2 - inset);
  }
  outline_rounded(x, y, w, h, look.border);
}

// Status bar parts: a flat strip with a line above it.
void status_part(int x, int y, int w, int h, Fl_Color c) {
  set(shown(is_default(c) ? look.status_bar : rgb_of(c)));
  fl_rectf(x, y, w, h);
  set(shown(look.border));
  fl_xyline(x, y, x + w - 1);
  if (x > 0) fl_yxline(x, y, y + h - 1);
}

void window_background(int x, int y, int w, int h, Fl_Color c) {
  if (!is_default(c)) {
    set(shown(rgb_of(c)));
    fl_rectf(x, y, w, h);
    return;
  }
  // The gradient runs over the whole window, so boxes inside it continue it seamlessly.
  Fl_Window* window = Fl_Window::current();
  int height = window ? window->h() : h;
  for (int row = y; row < y + h; ++row) {
    double t = height > 1 ? std::clamp(static_cast<double>(row) / (height - 1), 0.0, 1.0) : 0;
    set(shown(mix(look.window_top, look.window_bottom, t)));
    fl_xyline(x, row, x + w - 1);
  }
}

void frame_line(int x, int y, int w, int h, Fl_Color) { outline_rounded(x, y, w, h, look.border); }

void frame_card(int x, int y, int w, int h, Fl_Color) {
  fill_rounded(x, y, w, h, look.panel, look.panel);
  outline_rounded(x, y, w, h, look.border);
}

}  // namespace

void install_boxes(const BoxLook& wanted) {
  look = wanted;
  using platform::skin::ButtonStyle;
  using platform::skin::FrameStyle;
  if (look.buttons != ButtonStyle::Scheme) {
    Fl::set_boxtype(FL_UP_BOX, button_up, 2, 2, 4, 4);
    Fl::set_boxtype(FL_DOWN_BOX, well, 2, 2, 4, 4);
    Fl::set_boxtype(FL_THIN_DOWN_BOX, status_part, 1, 1, 2, 2);
  }
  if (look.window == platform::skin::WindowStyle::Gradient) {
    Fl::set_boxtype(FL_FLAT_BOX, window_background, 0, 0, 0, 0);
  }
  if (look.frames == FrameStyle::Line) Fl::set_boxtype(FL_ENGRAVED_FRAME, frame_line, 2, 2, 4, 4);
  if (look.frames == FrameStyle::Card) Fl::set_boxtype(FL_ENGRAVED_FRAME, frame_card, 2, 2, 4, 4);
}

}  // namespace skin_library
