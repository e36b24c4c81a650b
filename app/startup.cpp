/*
 * Runs start-up inside the main window's created event. It attaches the skin, creates the pack
 * folder and opens the publisher page. It then reads the launcher path from the registry, settles
 * any interrupted operation, selects the official map, and connects and starts the download
 * window. Closing the main window ends the program.
 */
#include "app/startup.h"

#include "app/catalogue.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/map_pack_operations.h"
#include "app/skin.h"
#include "download_window/download_window.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"
#include "platform/ui/runtime.h"
#include "web/hosts.h"

void OnMainWindowCreated() {
  ApplySkin(19);
  if (platform::ui::program_ended()) return;  // the skin library failed: nothing more runs
  platform::files::create_directory(map_pack_folder());
  platform::shell::open(web::home_page(web::Host::Publisher));

  std::string launcher =
      platform::registry::read_current_user_text("Software\\Tencent\\LOL\\QQlogin");
  // Without the registry value no game folder can be derived, so the program ends with 0 after the
  // message.
  if (launcher.empty()) {
    platform::ui::message_box("游戏都没有修改个屁！", "信息：");
    platform::ui::end_program(0);
    return;
  }
  main_window().set_part("状态条1", 1, launcher);
  LauncherPath = launcher;
  // Must come after LauncherPath is set, since game_folder derives its path from it.
  finish_interrupted_operation();
  ActionState = kActionBackup;
  SelectOfficialMap();
  // The download window gets callbacks rather than the globals themselves; the lambdas return
  // copies taken at call time, so they see the current selection.
  connect_main_window({
      .show = [] { main_window().show(); },
      .hide = [] { main_window().hide(); },
      .refresh_selection = SelectOfficialMap,
      .engine = &AppEngine,
      .task_spec = &AppTaskSpec,
      .selected_pack_url = [] { return SelectedPackUrl; },
      .selected_archive_name = [] { return SelectedArchiveName; },
      .map_pack_folder = map_pack_folder,
  });
  platform::ui::start_form(load_download_window());
}

void OnMainWindowClosing() { platform::ui::end_program(0); }

void start_program() {
  CreateGlobals();
  // Registered before the main window starts, so the globals are released whenever the program
  // ends.
  platform::ui::register_shutdown(DestroyGlobals);
  platform::ui::start_form(load_main_window());
}

void run_program() {
  start_program();
  platform::ui::run_message_loop();
}
