// The download window: the download engine's client.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/download_engine.h"
#include "platform/ui/form.h"

// What the download window needs of the program, which it does not know itself: the program
// installs this before it loads the window, so the dependency runs from app/ to here only.
struct MainWindowLink {
  std::function<void()> show;
  std::function<void()> hide;
  std::function<void()> refresh_selection;  // after a download: the official map, selected anew
  // The program's engine and the task record the start button fills for it.
  engine::DownloadEngine* engine = nullptr;
  engine::DownloadTaskSpec* task_spec = nullptr;
  // The selected pack: its address ("" for the official map) and its archive name ("\name.zip").
  std::function<std::string()> selected_pack_url;
  std::function<std::string()> selected_archive_name;
  // The folder the packs are downloaded into.
  std::function<std::string()> map_pack_folder;
};
void connect_main_window(MainWindowLink link);

platform::ui::FormSpec download_window_spec();

// Loads the window hidden, with its handlers bound; it lives until the program ends.
platform::ui::Form& load_download_window();
platform::ui::Form& download_window();

// The action button's download action: shows this window and hides the main window.
void ShowDownloadWindow();

// Click handler of 按钮1: hands the selected pack to the engine as a new task.
void StartDownload();
// Initialises the program's engine with this window's callbacks; only the first call counts.
void BindEngineToWindow();

// The engine's callbacks. They may run on any thread: the control updates they make reach the
// window on the UI thread in the order they were made, and so do the completion steps.
void OnDownloadProgress(std::int32_t id, std::int32_t file_size, std::int32_t received, float speed,
                        float percent, float total_speed);
void OnDownloadState(std::int32_t id, std::int32_t code, std::string_view local_path,
                     std::string_view message);
