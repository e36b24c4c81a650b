// The skin file format: what a skin file holds, and its strict reader. Shared by the skin library
// (which dresses the windows) and by the tests; knows nothing of FLTK.
//
// Layout (integers little-endian):
//   0  4  ".SHE"
//   4  1  format version, 1
//   5  1  0 (reserved)
//   6  2  number of records
//   8  .. records, back to back, up to the end of the file: tag (1), length (2), payload (length)
// A file whose records do not end exactly at its end, or that holds a value out of range, is
// refused as a whole: a skin is applied completely or not at all.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::skin {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Colour roles of the palette record.
enum class Role : std::uint8_t {
  Window = 0,        // window background, top of its gradient
  Text = 1,          // every caption
  Field = 2,         // troughs (progress bar)
  Accent = 3,        // progress fill
  ButtonTop = 4,     // button face, top of its gradient
  ButtonBottom = 5,  // button face, bottom of its gradient
  Border = 6,        // outlines of buttons, wells and frames
  WindowBottom = 7,  // bottom of the window gradient
  StatusBar = 8,     // status bar parts
  Panel = 9,         // inside of a group frame drawn as a card
};
inline constexpr std::size_t kRoleCount = 10;

enum class ButtonStyle : std::uint8_t { Scheme = 0, Flat = 1, Gradient = 2 };
enum class WindowStyle : std::uint8_t { Flat = 0, Gradient = 1 };
enum class FrameStyle : std::uint8_t { Scheme = 0, Line = 1, Card = 2 };

// Record tags.
enum class Tag : std::uint8_t { Name = 1, Scheme = 2, Palette = 3, Shapes = 4, Font = 5 };

inline constexpr int kMaxRadius = 12;
inline constexpr std::size_t kMaxFileSize = 64 * 1024;

struct SkinTheme {
  std::string name;              // UTF-8, for people
  std::string scheme;            // FLTK scheme: "none", "base", "gtk+", "plastic" or "gleam"
  std::array<std::optional<Rgb>, kRoleCount> colours;  // roles the file leaves out keep the default
  ButtonStyle buttons = ButtonStyle::Scheme;
  int radius = 0;  // corner radius of buttons, wells and frames, 0 to kMaxRadius
  WindowStyle window = WindowStyle::Flat;
  FrameStyle frames = FrameStyle::Scheme;
  std::string font_face;  // empty: keep the program's font; must hold Chinese glyphs
  bool bold = false;

  const std::optional<Rgb>& colour(Role role) const {
    return colours[static_cast<std::size_t>(role)];
  }
};

// The theme of a skin file, or nothing when the bytes are not a well-formed skin file.
std::optional<SkinTheme> parse_skin(const unsigned char* bytes, std::size_t length);

}  // namespace platform::skin
