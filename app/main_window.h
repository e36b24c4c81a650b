// The main window: its form and the window the handlers write to.
#pragma once
#include "platform/ui/form.h"

platform::ui::FormSpec main_window_spec();

// Loads the main window and binds its handlers; it is shown by the runtime after its created
// event. main_window() is valid from then on.
platform::ui::Form& load_main_window();
platform::ui::Form& main_window();
