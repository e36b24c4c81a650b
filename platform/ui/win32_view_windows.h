// The pieces of the Win32 view that its files share. Internal to platform/ui's Windows twins.
#pragma once
#include <windows.h>

#include <string>

namespace platform::ui::view {

// The face every control and window caption is drawn in: one with Chinese glyphs, chosen once.
HFONT chinese_font();

// A picture box: a sunken child window that shows a JPEG fitted into it, centred, keeping its
// aspect ratio. register_picture_box_class() once, before the first one is created.
inline constexpr const wchar_t* kPictureBoxClass = L"MapswitchPictureBox";
void register_picture_box_class();
// Decodes the whole JPEG file through WIC; empty or undecodable bytes leave the box empty.
void show_picture(HWND picture_box, const std::string& jpeg_bytes);

// A task-modal message box with one OK button and no owner, its text in chinese_font().
void show_message_box(const std::wstring& text, const std::wstring& caption);

// The top-level window class of the forms; once, before the first form is built.
void register_form_window_class();

}  // namespace platform::ui::view
