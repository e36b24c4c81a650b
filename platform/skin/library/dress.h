// Dresses the program's FLTK windows with a theme, or gives them back their own look.
#pragma once
#include "platform/skin/skin_format.h"

namespace skin_library {

void dress(const platform::skin::SkinTheme& theme);
void undress();

}  // namespace skin_library
