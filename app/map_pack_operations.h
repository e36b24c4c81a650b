// The action button's work: back the official map up, restore it, hand a pack to the download
// window, or install a pack, through the main window's ZIP component ZIP压缩1.
#pragma once
#include <string>
#include <string_view>

#include "platform/ui/form.h"

// Binds 按钮11's click to RunAction and both progress events of ZIP压缩1 to OnZipProgress.
void bind_map_pack_operations(platform::ui::Form& main_window);

// Click handler of 按钮11: does what ActionState names.
void RunAction();
void BackupOfficialMap();
void RestoreOfficialMap();
void InstallSelectedPack();
// An install or restore of the game folder that was ended half-way (the program killed, the
// power gone) is finished or rolled back; run at start-up and before a backup.
void finish_interrupted_operation();
// Both progress events of ZIP压缩1; percent is 0-100.
void OnZipProgress(int percent);

// The game's folders, derived afresh from LauncherPath: the text before the first "TCLS", then
// "Game" (which holds Map1.zip) and "Game\LEVELS".
std::string game_folder();
std::string levels_folder();
