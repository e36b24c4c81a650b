// Dressing one native window: a subclass that paints it in the current look, and taking it off.
#pragma once
#include <windows.h>

namespace skin_library {

// Subclasses `window` by its kind; windows of no concern to the look are left alone. A push
// button becomes owner-drawn only when its parent is dressed, as the parent draws it.
void dress_window(HWND window);

// Takes every subclass off again and gives push buttons back their own style.
void undress_all_windows();

}  // namespace skin_library
