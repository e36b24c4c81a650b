/*
 * Reads a skin file strictly. It checks the eight-byte header, then walks the counted records,
 * each a tag, a two-byte length and a payload, and hands each payload to the reader for its tag,
 * which fills one SkinTheme. A bad header, a short record, a repeated tag, a refused payload, or
 * bytes left after the last record rejects the whole file.
 */
#include "platform/skin/skin_format.h"

#include <algorithm>
#include <string_view>

namespace platform::skin {
namespace {

constexpr std::string_view kMagic = ".SHE";
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kMaxTextLength = 63;
constexpr std::string_view kSchemes[] = {"none", "base", "gtk+", "plastic", "gleam"};

// Little-endian: the bytes 0x05 0x01 give 0x0105, that is 261.
std::uint16_t read_u16(const unsigned char* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

// Text must be 1 to 63 bytes with no control bytes; when not ASCII-only, bytes of 0x80 and above
// pass, so UTF-8 names are accepted.
bool is_text(std::string_view text, bool ascii_only) {
  if (text.empty() || text.size() > kMaxTextLength) return false;
  return std::all_of(text.begin(), text.end(), [&](char c) {
    auto byte = static_cast<unsigned char>(c);
    return ascii_only ? (byte >= 0x20 && byte < 0x7f) : byte >= 0x20;
  });
}

bool read_palette(std::string_view payload, SkinTheme& theme) {
  // Each entry is four bytes: role, red, green, blue. Eight bytes hold two entries; six are
  // refused. A later entry for the same role overwrites the earlier one.
  if (payload.empty() || payload.size() % 4 != 0) return false;
  for (std::size_t at = 0; at < payload.size(); at += 4) {
    auto role = static_cast<std::uint8_t>(payload[at]);
    // Roles of later versions are skipped, so older programs still read newer skins.
    if (role >= kRoleCount) continue;
    theme.colours[role] = Rgb{static_cast<std::uint8_t>(payload[at + 1]),
                              static_cast<std::uint8_t>(payload[at + 2]),
                              static_cast<std::uint8_t>(payload[at + 3])};
  }
  return true;
}

// Exactly four bytes: button style, corner radius, window style and frame style. Each is checked
// against its enum's range before the cast.
bool read_shapes(std::string_view payload, SkinTheme& theme) {
  if (payload.size() != 4) return false;
  auto buttons = static_cast<std::uint8_t>(payload[0]);
  auto radius = static_cast<std::uint8_t>(payload[1]);
  auto window = static_cast<std::uint8_t>(payload[2]);
  auto frames = static_cast<std::uint8_t>(payload[3]);
  if (buttons > 2 || radius > kMaxRadius || window > 1 || frames > 2) return false;
  theme.buttons = static_cast<ButtonStyle>(buttons);
  theme.radius = radius;
  theme.window = static_cast<WindowStyle>(window);
  theme.frames = static_cast<FrameStyle>(frames);
  return true;
}

bool read_font(std::string_view payload, SkinTheme& theme) {
  if (payload.size() < 2) return false;
  auto flags = static_cast<std::uint8_t>(payload[0]);
  // The face is every byte after the flag byte; flag 1 sets bold.
  std::string_view face = payload.substr(1);
  // The first character of an FLTK font name is its style flag, so a face never starts blank.
  if (flags > 1 || !is_text(face, true) || face.front() == ' ') return false;
  theme.bold = flags & 1;
  theme.font_face = face;
  return true;
}

bool read_record(Tag tag, std::string_view payload, SkinTheme& theme) {
  switch (tag) {
    case Tag::Name:
      if (!is_text(payload, false)) return false;
      theme.name = payload;
      return true;
    case Tag::Scheme:
      if (std::find(std::begin(kSchemes), std::end(kSchemes), payload) == std::end(kSchemes)) {
        return false;
      }
      theme.scheme = payload;
      return true;
    case Tag::Palette:
      return read_palette(payload, theme);
    case Tag::Shapes:
      return read_shapes(payload, theme);
    case Tag::Font:
      return read_font(payload, theme);
  }
  // A tag outside the switch's cases falls through to here, and its payload is ignored.
  return true;  // a record of a later version
}

}  // namespace

std::optional<SkinTheme> parse_skin(const unsigned char* bytes, std::size_t length) {
  if (!bytes || length < kHeaderSize || length > kMaxFileSize) return std::nullopt;
  if (std::string_view(reinterpret_cast<const char*>(bytes), kMagic.size()) != kMagic ||
      bytes[4] != kVersion || bytes[5] != 0) {
    return std::nullopt;
  }
  std::size_t records = read_u16(bytes + 6);
  SkinTheme theme;
  bool seen[256] = {};
  std::size_t at = kHeaderSize;
  for (std::size_t i = 0; i < records; ++i) {
    // The offset `at` never passes `length`, so the subtraction is the count of bytes left and
    // cannot wrap; fewer than three cannot hold a record's head.
    if (length - at < 3) return std::nullopt;
    std::uint8_t tag = bytes[at];
    std::size_t size = read_u16(bytes + at + 1);
    at += 3;
    // Example: length 20, with `at` at 11 after the head, leaves 9 bytes; a size of 10 is refused.
    if (length - at < size) return std::nullopt;
    // A second record of one kind would leave it open which one counts.
    if (seen[tag]) return std::nullopt;
    seen[tag] = true;
    std::string_view payload(reinterpret_cast<const char*>(bytes + at), size);
    if (!read_record(static_cast<Tag>(tag), payload, theme)) return std::nullopt;
    at += size;
  }
  // Records must end exactly at the file's end, so trailing bytes refuse the file.
  if (at != length) return std::nullopt;
  return theme;
}

}  // namespace platform::skin
