#include "platform/skin/library/dress.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <array>
#include <string>

#include "platform/skin/library/boxes.h"

namespace skin_library {
namespace {

using platform::skin::Rgb;
using platform::skin::Role;

constexpr Fl_Boxtype kDressedBoxes[] = {FL_UP_BOX, FL_DOWN_BOX, FL_THIN_DOWN_BOX, FL_FLAT_BOX,
                                        FL_ENGRAVED_FRAME};

struct SavedBox {
  Fl_Box_Draw_F* draw;
  int dx, dy, dw, dh;
};

// The program's own look, taken before the first skin touches it, so that any later skin (or a
// broken one) starts from it rather than from what an earlier skin left.
struct OwnLook {
  std::string scheme;
  std::array<Fl_Color, 256> colours;
  std::array<SavedBox, std::size(kDressedBoxes)> boxes;
  std::string font;
};

const OwnLook& own_look() {
  static const OwnLook look = [] {
    OwnLook saved;
    saved.scheme = Fl::scheme() ? Fl::scheme() : "none";
    for (unsigned i = 0; i < saved.colours.size(); ++i) saved.colours[i] = Fl::get_color(i);
    for (std::size_t i = 0; i < std::size(kDressedBoxes); ++i) {
      Fl_Boxtype type = kDressedBoxes[i];
      saved.boxes[i] = {Fl::get_boxtype(type), Fl::box_dx(type), Fl::box_dy(type),
                        Fl::box_dw(type), Fl::box_dh(type)};
    }
    const char* font = Fl::get_font(FL_HELVETICA);
    saved.font = font ? font : "";
    return saved;
  }();
  return look;
}

// FLTK keeps the pointer it is given as the font's name, so names live as long as the program.
const char* lasting_font_name(const std::string& name) {
  static std::array<std::string, 2> names;
  static int next = 0;
  if (name == names[0]) return names[0].c_str();
  if (name == names[1]) return names[1].c_str();
  // Never overwrite the name FLTK uses now: alternate between two slots.
  next = 1 - next;
  names[next] = name;
  return names[next].c_str();
}

void set_font(const std::string& name) {
  const char* current = Fl::get_font(FL_HELVETICA);
  if (current && name == current) return;
  Fl::set_font(FL_HELVETICA, lasting_font_name(name));
}

Rgb saved_rgb(Fl_Color index) {
  Fl_Color value = own_look().colours[index];
  return {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
          static_cast<unsigned char>(value >> 8)};
}

void restore_own_look() {
  const OwnLook& own = own_look();
  Fl::scheme(own.scheme.c_str());
  for (unsigned i = 0; i < own.colours.size(); ++i) {
    if (Fl::get_color(i) != own.colours[i]) Fl::set_color(i, own.colours[i]);
  }
  for (std::size_t i = 0; i < std::size(kDressedBoxes); ++i) {
    const SavedBox& box = own.boxes[i];
    Fl::set_boxtype(kDressedBoxes[i], box.draw, box.dx, box.dy, box.dw, box.dh);
  }
  set_font(own.font);
}

void redraw_open_windows() {
  for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
    window->redraw();
  }
}

}  // namespace

void undress() {
  restore_own_look();
  redraw_open_windows();
}

void dress(const platform::skin::SkinTheme& theme) {
  restore_own_look();
  if (!theme.scheme.empty()) Fl::scheme(theme.scheme.c_str());

  auto colour = [&](Role role, Rgb fallback) { return theme.colour(role).value_or(fallback); };
  Rgb window = colour(Role::Window, saved_rgb(FL_BACKGROUND_COLOR));
  Rgb text = colour(Role::Text, saved_rgb(FL_FOREGROUND_COLOR));
  Rgb field = colour(Role::Field, saved_rgb(FL_BACKGROUND2_COLOR));
  // Background and the field first: FLTK derives its grey ramp and a contrasting text colour
  // from them, which the skin's own text colour then overrides.
  Fl::background(window.r, window.g, window.b);
  Fl::background2(field.r, field.g, field.b);
  Fl::foreground(text.r, text.g, text.b);
  // Fl::background rounds the colour into its grey ramp; the window gets the exact one.
  Fl::set_color(FL_BACKGROUND_COLOR, window.r, window.g, window.b);
  if (auto accent = theme.colour(Role::Accent)) {
    Fl::set_color(FL_SELECTION_COLOR, accent->r, accent->g, accent->b);
  }

  BoxLook look;
  look.window_top = window;
  look.window_bottom = colour(Role::WindowBottom, window);
  look.button_top = colour(Role::ButtonTop, window);
  look.button_bottom = colour(Role::ButtonBottom, look.button_top);
  look.border = colour(Role::Border, Rgb{128, 128, 128});
  look.status_bar = colour(Role::StatusBar, window);
  look.panel = colour(Role::Panel, window);
  look.buttons = theme.buttons;
  look.window = theme.window;
  look.frames = theme.frames;
  look.radius = theme.radius;
  install_boxes(look);

  if (!theme.font_face.empty()) set_font((theme.bold ? "B" : " ") + theme.font_face);
  redraw_open_windows();
}

}  // namespace skin_library
