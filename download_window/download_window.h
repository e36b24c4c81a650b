// The download window: the download engine's client.
#pragma once
#include <functional>

#include "platform/ui/form.h"

// What the download window does to the main window, which it does not know itself: the program
// installs this before it loads the window, so the dependency runs from app/ to here only.
struct MainWindowLink {
  std::function<void()> show;
  std::function<void()> hide;
  std::function<void()> refresh_selection;  // after a download: the official map, selected anew
};
void connect_main_window(MainWindowLink link);

platform::ui::FormSpec download_window_spec();

// Loads the window hidden, with its handlers bound; it lives until the program ends.
platform::ui::Form& load_download_window();
platform::ui::Form& download_window();

// The action button's download action: shows this window and hides the main window.
void ShowDownloadWindow();
