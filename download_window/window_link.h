// The link the program installed, for the download window's own files.
#pragma once
#include "download_window/download_window.h"

const MainWindowLink& main_window_link();
// The loaded window, or nullptr before load_download_window.
platform::ui::Form* loaded_download_window_or_null();
