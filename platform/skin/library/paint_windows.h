// Painting the program's native controls in the current look. Each painter draws the whole
// control into the given device context, in the control's client coordinates.
#pragma once
#include <windows.h>

namespace skin_library {

// What lies behind a control: the window's background (its gradient runs over the whole
// top-level window, so controls continue it seamlessly), or a card frame's panel around it.
void paint_backdrop(HDC dc, HWND window, const RECT& area);

void paint_label(HWND label, HDC dc);
void paint_progress_bar(HWND bar, HDC dc);
void paint_status_bar(HWND bar, HDC dc);
// Never paints over the controls in the frame, whether they are its siblings or its children.
void paint_group_frame(HWND frame, HDC dc);
void paint_push_button(const DRAWITEMSTRUCT& item, bool default_button);

// The brush and text colours for the controls that the system still draws (WM_CTLCOLOR*).
LRESULT answer_control_colour(HDC dc);

// Frees the brushes and fonts made for the last look.
void forget_paint_objects();

}  // namespace skin_library
