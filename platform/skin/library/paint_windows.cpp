/*
 * Paints native controls in the look that current_look returns, building shapes from single-pixel
 * rows filled with the stock DC brush. Each public painter starts with paint_backdrop, so a
 * control continues the window's gradient or a card's panel, then layers wells, rounded faces,
 * outlines and text. Text goes through font_for, which uses the skin's face only where it fits.
 * Skinned fonts and the control-colour brush are made on first use from the look of that moment,
 * so forget_paint_objects must run before a new look is painted.
 */
#include "platform/skin/library/paint_windows.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/skin/library/look_windows.h"
#include "platform/skin/library/shapes.h"
#include "platform/skin/library/window_kinds_windows.h"

namespace skin_library {
namespace {

using platform::skin::ButtonStyle;
using platform::skin::FrameStyle;
using platform::skin::Rgb;
using platform::skin::WindowStyle;

COLORREF ref(Rgb colour) { return RGB(colour.r, colour.g, colour.b); }

// Disabled controls draw faded towards the window, as the Linux look does.
Rgb shown(Rgb colour, bool active) {
  // Example: black over a window_top of (200, 200, 200), when disabled, becomes (110, 110, 110).
  return active ? colour : mix(colour, current_look().window_top, 0.55);
}

void fill_row(HDC dc, int x1, int x2, int y, Rgb colour) {
  // Both ends are inclusive columns, so an empty run draws nothing; the RECT adds one because
  // FillRect leaves out its right and bottom edges.
  if (x2 < x1) return;
  ::SetDCBrushColor(dc, ref(colour));
  RECT row{x1, y, x2 + 1, y + 1};
  ::FillRect(dc, &row, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

void fill_rect(HDC dc, const RECT& area, Rgb colour) {
  ::SetDCBrushColor(dc, ref(colour));
  ::FillRect(dc, &area, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

int width(const RECT& r) { return r.right - r.left; }
int height(const RECT& r) { return r.bottom - r.top; }

// A rounded box filled row by row from `top` to `bottom` colour.
void fill_rounded(HDC dc, const RECT& box, Rgb top, Rgb bottom, bool active) {
  const int h = height(box), w = width(box), radius = current_look().radius;
  // Rows whose corner insets leave no width are skipped; the gradient runs from `top` on the first
  // row to `bottom` on the last, so for h = 5 row 2 is the halfway colour, and a one-row box is
  // all `top`.
  for (int row = 0; row < h; ++row) {
    int inset = corner_inset(row, h, radius);
    if (w - 2 * inset <= 0) continue;
    Rgb colour = mix(top, bottom, h > 1 ? static_cast<double>(row) / (h - 1) : 0);
    fill_row(dc, box.left + inset, box.right - 1 - inset, box.top + row, shown(colour, active));
  }
}

// The outline of a rounded box: the first and last pixels of every row, and the runs that join
// one corner row to the next.
void outline_rounded(HDC dc, const RECT& box, Rgb colour, bool active) {
  const int h = height(box), w = width(box), radius = current_look().radius;
  colour = shown(colour, active);
  int previous = -1;
  for (int row = 0; row < h; ++row) {
    int inset = corner_inset(row, h, radius);
    int y = box.top + row;
    // The first and last rows are drawn whole between their insets. Every other row draws a run at
    // each side, from the smaller to one short of the larger of this and the previous row's inset:
    // a step from inset 3 to 1 fills columns 1 and 2, leaving no gap in the curve, and equal
    // insets give one pixel.
    if (row == 0 || row == h - 1) {
      fill_row(dc, box.left + inset, box.left + w - 1 - inset, y, colour);
    } else {
      int from = std::min(inset, previous < 0 ? inset : previous);
      int to = std::max(inset, previous < 0 ? inset : previous);
      fill_row(dc, box.left + from, box.left + std::max(from, to - 1), y, colour);
      fill_row(dc, box.left + w - 1 - std::max(from, to - 1), box.left + w - 1 - from, y, colour);
    }
    previous = inset;
  }
}

// A trough: a field with a shadow under its top edge and an outline.
void paint_well(HDC dc, const RECT& box, Rgb fill, bool active) {
  const Look& look = current_look();
  fill_rounded(dc, box, fill, fill, active);
  // The shadow sits on the second row, one pixel inside the outline there, only when the box has
  // room for it.
  if (height(box) > 4) {
    int inset = corner_inset(1, height(box), look.radius);
    fill_row(dc, box.left + inset + 1, box.right - 2 - inset, box.top + 1,
             shown(mix(fill, look.border, 0.45), active));
  }
  outline_rounded(dc, box, look.border, active);
}

std::wstring text_of(HWND window) {
  // Room for the terminating null; the resize keeps only the characters GetWindowTextW reports
  // copying, none when it fails.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

HFONT own_font(HWND window) {
  // A null answer means the control draws in the system font, hence the stock GUI font.
  auto own = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
  return own ? own : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

// The control's own font in the skin's face, when the skin names one.
std::map<HFONT, HFONT> skinned_fonts;

HFONT skinned_font(HFONT own) {
  const Look& look = current_look();
  if (look.font_face.empty()) return own;
  auto found = skinned_fonts.find(own);
  if (found != skinned_fonts.end()) return found->second;
  LOGFONTW face{};
  ::GetObjectW(own, sizeof face, &face);
  // copy writes no terminator and the buffer still holds the control's own face name, which may be
  // longer, so the end is set by hand.
  look.font_face.copy(face.lfFaceName, LF_FACESIZE - 1);
  face.lfFaceName[std::min<std::size_t>(look.font_face.size(), LF_FACESIZE - 1)] = L'\0';
  if (look.bold) face.lfWeight = FW_BOLD;
  HFONT made = ::CreateFontIndirectW(&face);
  // On failure the own font is cached against itself, which forget_paint_objects then leaves
  // alone.
  if (!made) made = own;
  skinned_fonts.emplace(own, made);
  return made;
}

// The skin's face where the text fits the control in it: controls were laid out for their own
// font (a message box sizes its text for the system's), and a clipped caption is worse than the
// control's own face.
HFONT font_for(HDC dc, HWND window, const std::wstring& text, const RECT& area, UINT format) {
  HFONT own = own_font(window);
  HFONT skinned = skinned_font(own);
  if (skinned == own || text.empty()) return own;
  RECT needed = area;
  // DT_CALCRECT measures without drawing, with the shortening and placing flags dropped. For
  // word-wrapped text the width stays the area's and the height grows, so the height test rejects
  // a face too large for the control.
  HGDIOBJ old_font = ::SelectObject(dc, skinned);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
              (format & ~(DT_END_ELLIPSIS | DT_VCENTER | DT_CENTER | DT_RIGHT)) | DT_CALCRECT);
  ::SelectObject(dc, old_font);
  return width(needed) <= width(area) && height(needed) <= height(area) ? skinned : own;
}

HBRUSH background_brush = nullptr;

// Draws `text` in the control's font and the look's text colour.
void draw_text(HDC dc, HWND window, const std::wstring& text, RECT area, UINT format, bool active) {
  const Look& look = current_look();
  // Text draws transparently over the backdrop, faded halfway to window_top when disabled, and the
  // old font is selected back afterwards.
  HGDIOBJ old_font = ::SelectObject(dc, font_for(dc, window, text, area, format));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ref(active ? look.text : mix(look.text, look.window_top, 0.5)));
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
  ::SelectObject(dc, old_font);
}

// The width a single line of `text` takes in the font draw_text picks for it within `area`.
int text_width(HDC dc, HWND window, const std::wstring& text, const RECT& area) {
  const UINT format = DT_SINGLELINE | DT_NOPREFIX;
  RECT needed = area;
  HGDIOBJ old_font = ::SelectObject(dc, font_for(dc, window, text, area, format));
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, format | DT_CALCRECT);
  ::SelectObject(dc, old_font);
  return width(needed);
}

int text_height(HDC dc, HWND window) {
  // Uses the skinned face even where font_for would fall back, so a frame's caption band follows
  // the skin's face.
  HGDIOBJ old_font = ::SelectObject(dc, skinned_font(own_font(window)));
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old_font);
  return metrics.tmHeight;
}

RECT client_of(HWND window) {
  RECT area{};
  ::GetClientRect(window, &area);
  return area;
}

RECT screen_rect_of(HWND window) {
  RECT area{};
  ::GetWindowRect(window, &area);
  return area;
}

bool is_frame(HWND window) { return window && kind_of(window) == WindowKind::GroupFrame; }

// The card frame that holds `window`, if any: as its parent, or as a sibling that lies around it.
HWND card_around(HWND window) {
  if (current_look().frames != FrameStyle::Card) return nullptr;
  if (!(::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD)) return nullptr;
  HWND parent = ::GetParent(window);
  if (!parent) return nullptr;
  if (is_frame(parent)) return parent;
  // A visible frame sibling containing the window's centre, in screen coordinates, counts; the
  // first in the parent's child order wins.
  RECT own = screen_rect_of(window);
  POINT middle{(own.left + own.right) / 2, (own.top + own.bottom) / 2};
  for (HWND sibling = ::GetWindow(parent, GW_CHILD); sibling; sibling = ::GetWindow(sibling, GW_HWNDNEXT)) {
    if (sibling == window || !::IsWindowVisible(sibling) || !is_frame(sibling)) continue;
    RECT frame = screen_rect_of(sibling);
    if (::PtInRect(&frame, middle)) return sibling;
  }
  return nullptr;
}

// Keeps a painter off the windows in `first`'s chain (siblings or children), which paint
// themselves and might not be asked to again.
void exclude_windows(HDC dc, HWND painted, HWND first) {
  // Each visible window's screen rectangle is mapped into `painted`'s client coordinates and cut
  // from the clip region, so later fills in this device context go around it.
  for (HWND other = first; other; other = ::GetWindow(other, GW_HWNDNEXT)) {
    if (other == painted || !::IsWindowVisible(other)) continue;
    RECT area = screen_rect_of(other);
    ::MapWindowPoints(HWND_DESKTOP, painted, reinterpret_cast<POINT*>(&area), 2);
    ::ExcludeClipRect(dc, area.left, area.top, area.right, area.bottom);
  }
}

}  // namespace

void paint_backdrop(HDC dc, HWND window, const RECT& area) {
  const Look& look = current_look();
  // Inside a card the panel is flat; a flat style or a gradient whose ends match needs a single
  // fill.
  if (card_around(window)) {
    fill_rect(dc, area, look.panel);
    return;
  }
  if (look.window == WindowStyle::Flat || look.window_top == look.window_bottom) {
    fill_rect(dc, area, look.window_top);
    return;
  }
  // The gradient spans the top-level window's client height, offset by this control's position in
  // it: a 401-pixel root and a control 100 pixels down give its row 0 t = 100 / 400 = 0.25.
  // Clamping holds rows beyond the root at the end colours.
  HWND root = ::GetAncestor(window, GA_ROOT);
  if (!root) root = window;
  POINT origin{0, 0};
  ::MapWindowPoints(window, root, &origin, 1);
  const int total = height(client_of(root));
  for (int y = area.top; y < area.bottom; ++y) {
    double t = total > 1 ? std::clamp(static_cast<double>(y + origin.y) / (total - 1), 0.0, 1.0) : 0;
    fill_row(dc, area.left, area.right - 1, y, mix(look.window_top, look.window_bottom, t));
  }
}

void paint_label(HWND label, HDC dc) {
  const RECT area = client_of(label);
  paint_backdrop(dc, label, area);
  const LONG_PTR style = ::GetWindowLongPtrW(label, GWL_STYLE);
  UINT format = DT_EXPANDTABS;
  switch (style & SS_TYPEMASK) {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE: case SS_LEFTNOWORDWRAP: format |= DT_SINGLELINE; break;
    default: format |= DT_WORDBREAK; break;
  }
  // A vertically centred static draws one vertically centred line, without word wrapping.
  if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  if ((style & SS_ELLIPSISMASK) == SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS;
  draw_text(dc, label, text_of(label), area, format, ::IsWindowEnabled(label));
}

void paint_progress_bar(HWND bar, HDC dc) {
  const Look& look = current_look();
  const RECT area = client_of(bar);
  const bool active = ::IsWindowEnabled(bar);
  paint_backdrop(dc, bar, area);
  paint_well(dc, area, look.field, active);
  PBRANGE range{};
  ::SendMessageW(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  const int position = static_cast<int>(::SendMessageW(bar, PBM_GETPOS, 0, 0));
  // An empty or reversed range, or a position at or below its start, leaves just the empty well.
  if (range.iHigh <= range.iLow || position <= range.iLow) return;
  const double part = std::min(1.0, static_cast<double>(position - range.iLow) / (range.iHigh - range.iLow));
  // The fill stays two pixels inside the well's outline and grows upward when vertical; range 0 to
  // 100 at position 25 over a 100-pixel inner width gives 25 pixels.
  RECT fill{area.left + 2, area.top + 2, area.right - 2, area.bottom - 2};
  if (::GetWindowLongPtrW(bar, GWL_STYLE) & PBS_VERTICAL) {
    fill.top = fill.bottom - static_cast<int>(height(fill) * part + 0.5);
  } else {
    fill.right = fill.left + static_cast<int>(width(fill) * part + 0.5);
  }
  if (width(fill) > 0 && height(fill) > 0) fill_rounded(dc, fill, look.accent, look.accent, active);
}

void paint_status_bar(HWND bar, HDC dc) {
  const Look& look = current_look();
  const RECT area = client_of(bar);
  fill_rect(dc, area, look.status_bar);
  const bool simple = ::SendMessageW(bar, SB_ISSIMPLE, 0, 0) != 0;
  // A simple-mode bar is one part spanning the whole bar; otherwise the part count is taken as at
  // least one.
  const int parts = simple ? 1 : std::max(1, static_cast<int>(::SendMessageW(bar, SB_GETPARTS, 0, 0)));
  for (int part = 0; part < parts; ++part) {
    RECT box = area;
    if (!simple) ::SendMessageW(bar, SB_GETRECT, part, reinterpret_cast<LPARAM>(&box));
    box.top = area.top;
    box.bottom = area.bottom;
    // A line above every part, and one between parts.
    fill_row(dc, box.left, box.right - 1, area.top, look.border);
    // The first part starts at the left edge and gets no divider.
    if (box.left > 0) {
      RECT line{box.left, area.top, box.left + 1, area.bottom};
      fill_rect(dc, line, look.border);
    }
    const WPARAM id = simple ? SB_SIMPLEID : static_cast<WPARAM>(part);
    const auto length = LOWORD(::SendMessageW(bar, SB_GETTEXTLENGTHW, id, 0));
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::SendMessageW(bar, SB_GETTEXTW, id, reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    // Leading tabs centre (one) or right-align (two) a part's text, as the system's bar does.
    UINT align = DT_LEFT;
    // At most two leading tabs are counted, and they are stripped from the drawn text.
    std::size_t tabs = std::min<std::size_t>(text.find_first_not_of(L'\t'), 2);
    if (tabs == std::wstring::npos) tabs = 0;
    if (tabs == 1) align = DT_CENTER;
    if (tabs == 2) align = DT_RIGHT;
    text.erase(0, tabs);
    RECT inside{box.left + 4, area.top + 1, box.right - 4, area.bottom};
    draw_text(dc, bar, text, inside, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS, true);
  }
}

void paint_group_frame(HWND frame, HDC dc) {
  const Look& look = current_look();
  const RECT area = client_of(frame);
  const bool active = ::IsWindowEnabled(frame);
  // The controls in the frame, its siblings or its children, paint themselves: never over them.
  HWND parent = ::GetParent(frame);
  // Clipping comes before any painting, since the fills below cover the frame's whole client area.
  if (parent) exclude_windows(dc, frame, ::GetWindow(parent, GW_CHILD));
  exclude_windows(dc, frame, ::GetWindow(frame, GW_CHILD));
  const int caption = text_height(dc, frame);
  paint_backdrop(dc, frame, area);
  // The box starts half a caption down so its top line runs through the caption: a 16-pixel
  // caption puts it at row 8.
  RECT box{area.left, area.top + caption / 2, area.right, area.bottom};
  if (look.frames == FrameStyle::Card) fill_rounded(dc, box, look.panel, look.panel, active);
  outline_rounded(dc, box, look.border, active);
  const std::wstring text = text_of(frame);
  if (text.empty()) return;
  // The caption cuts the frame's top line.
  RECT label{area.left + 8, area.top, area.right - 8, area.top + caption};
  // The caption strip is the text's width plus four pixels, widened two to the left for a gap;
  // above the box's top line it gets the backdrop, below it the card's panel or the backdrop,
  // erasing the outline behind the text before the left edge moves back to draw it.
  label.right = std::min<LONG>(label.right, label.left + text_width(dc, frame, text, label) + 4);
  label.left -= 2;
  RECT upper{label.left, label.top, label.right, box.top};
  RECT lower{label.left, box.top, label.right, label.bottom};
  paint_backdrop(dc, frame, upper);
  if (look.frames == FrameStyle::Card) {
    fill_rect(dc, lower, shown(look.panel, active));
  } else {
    paint_backdrop(dc, frame, lower);
  }
  label.left += 2;
  draw_text(dc, frame, text, label, DT_SINGLELINE | DT_NOPREFIX, active);
}

void paint_push_button(const DRAWITEMSTRUCT& item, bool default_button) {
  const Look& look = current_look();
  HDC dc = item.hDC;
  const RECT area = item.rcItem;
  const bool active = !(item.itemState & ODS_DISABLED);
  const bool pressed = item.itemState & ODS_SELECTED;
  paint_backdrop(dc, item.hwndItem, area);
  // A pressed button draws as a well in the field colour, its label nudged one pixel down and
  // right.
  if (pressed) {
    paint_well(dc, area, look.field, active);
  } else {
    Rgb top = look.button_top;
    Rgb bottom = look.buttons == ButtonStyle::Flat ? top : look.button_bottom;
    fill_rounded(dc, area, top, bottom, active);
    // A light line under the top edge gives the face some depth.
    if (look.buttons == ButtonStyle::Gradient && height(area) > 4) {
      int inset = corner_inset(1, height(area), look.radius);
      fill_row(dc, area.left + inset + 1, area.right - 2 - inset, area.top + 1,
               shown(mix(top, Rgb{255, 255, 255}, 0.35), active));
    }
    outline_rounded(dc, area, look.border, active);
  }
  // The default button wears a second outline in the accent colour.
  if (default_button && width(area) > 4 && height(area) > 4) {
    // The accent outline sits one pixel inside the border, in either state.
    RECT inner{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    outline_rounded(dc, inner, look.accent, active);
  }
  RECT label = area;
  if (pressed) ::OffsetRect(&label, 1, 1);
  draw_text(dc, item.hwndItem, text_of(item.hwndItem), label, DT_CENTER | DT_VCENTER | DT_SINGLELINE, active);
  // The dotted focus rectangle sits three pixels inside the edge and is left out when
  // ODS_NOFOCUSRECT is set.
  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
    RECT focus{area.left + 3, area.top + 3, area.right - 3, area.bottom - 3};
    ::SetTextColor(dc, ref(look.text));
    ::SetBkColor(dc, ref(look.button_top));
    ::DrawFocusRect(dc, &focus);
  }
}

LRESULT answer_control_colour(HDC dc) {
  const Look& look = current_look();
  // One brush serves every control; a colour change shows only after forget_paint_objects drops
  // it.
  if (!background_brush) background_brush = ::CreateSolidBrush(ref(look.window_top));
  ::SetTextColor(dc, ref(look.text));
  ::SetBkColor(dc, ref(look.window_top));
  return reinterpret_cast<LRESULT>(background_brush);
}

void forget_paint_objects() {
  // Fonts cached against themselves belong to the controls or the system and are not deleted;
  // clearing makes the next paint build fonts for the new look.
  for (auto& [own, made] : skinned_fonts) {
    if (made != own) ::DeleteObject(made);
  }
  skinned_fonts.clear();
  if (background_brush) ::DeleteObject(background_brush);
  background_brush = nullptr;
}

}  // namespace skin_library
