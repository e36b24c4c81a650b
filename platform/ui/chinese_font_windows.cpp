// Chooses the face of the windows' texts. The system's default face has no Chinese glyphs under a
// non-Chinese locale (nor under Wine, which has no Windows fonts and offers the Linux ones), and
// draws empty boxes then; so the first installed of a few faces that have them is asked for by
// name.
#include <windows.h>

#include <cwchar>

#include "platform/ui/win32_view_windows.h"

namespace platform::ui::view {
namespace {

constexpr const wchar_t* kCandidateFaces[] = {
    L"Microsoft YaHei", L"SimSun", L"WenQuanYi Micro Hei", L"WenQuanYi Zen Hei"};
// The size the forms were laid out for: their narrowest labels hold five Chinese characters.
constexpr int kCaptionHeightPx = 11;

int CALLBACK face_found(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one match is enough
}

bool installed(HDC dc, const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  std::wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  EnumFontFamiliesExW(dc, &wanted, face_found, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

HFONT create_font() {
  HDC screen = GetDC(nullptr);
  const wchar_t* face = nullptr;
  for (const wchar_t* candidate : kCandidateFaces) {
    if (installed(screen, candidate)) {
      face = candidate;
      break;
    }
  }
  ReleaseDC(nullptr, screen);
  LOGFONTW font{};
  font.lfHeight = -kCaptionHeightPx;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = GB2312_CHARSET;
  font.lfQuality = CLEARTYPE_QUALITY;
  // None installed: the Chinese character set still steers the mapper to a face that has them.
  if (face) std::wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

}  // namespace

HFONT chinese_font() {
  static const HFONT font = create_font();
  return font;
}

}  // namespace platform::ui::view
