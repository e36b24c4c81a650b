#include "app/map_pack_operations.h"

#include "app/catalogue.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "download_window/download_window.h"
#include "platform/files/files.h"
#include "platform/ui/runtime.h"
#include "platform/zip/zip_component.h"
#include "web/text_utilities.h"

using platform::zip::Failure;

namespace {

platform::zip::ZipComponent ZIP压缩1;

std::string GamePathPrefix() { return web::TextLeftOf(LauncherPath, "TCLS"); }

std::string backup_archive(std::string_view name) { return map_pack_folder() + "\\" + std::string(name); }

// What the user must learn when a step could not do its work. A missing source or archive says
// nothing, as the step simply has nothing to do.
std::string failure_text(const platform::zip::ZipComponent& zip) {
  const std::string& name = zip.failed_entry_name();
  switch (zip.failure()) {
    case Failure::None:
    case Failure::SourceMissing:
      return "";
    case Failure::ReadFailed:
      return "备份失败，读不出文件：" + name;
    case Failure::WriteFailed:
      return "写入失败（磁盘已满或没有写入权限）：" + name;
    case Failure::HostileName:
      return "压缩包里有写到目标文件夹之外的文件名，整个压缩包已拒绝：" + name;
    case Failure::LinkInTarget:
      return "目标文件夹里有指向别处的链接，整个压缩包已拒绝：" + name;
    case Failure::LinkInSource:
      return "备份失败，文件夹里有链接，未备份：" + name;
    case Failure::DamagedArchive:
      return "压缩包已损坏，无法读取";
    case Failure::DamagedEntry:
      return "压缩包里的文件已损坏，整个压缩包未安装：" + name;
    case Failure::OverlappingEntries:
      return "压缩包里的文件共用同一段数据（可能是压缩炸弹），整个压缩包已拒绝";
    case Failure::NoSpace:
      return "磁盘空间不足，装不下压缩包里的文件，未写入任何文件";
  }
  return "";
}

// Collects the first failure of an operation's steps and shows it once the operation is over,
// where the next step's progress cannot overwrite it.
class FailureNote {
 public:
  void after_step() {
    if (text_.empty()) text_ = failure_text(ZIP压缩1);
  }
  void set(std::string text) {
    if (text_.empty()) text_ = std::move(text);
  }
  void show() const {
    if (!text_.empty()) main_window().set_part("状态条1", 1, text_);
  }

 private:
  std::string text_;
};

// Install and restore write only into a game folder that is there: a launcher path that does not
// lead to one would otherwise have them create a stray folder and report success.
bool game_folder_is_there(FailureNote& note) {
  if (platform::files::is_directory(game_folder())) return true;
  note.set("找不到游戏的 Game 文件夹，未写入任何文件：" + game_folder());
  return false;
}

void show_progress_bar(bool visible) {
  main_window().set_visible("进度条1", visible);
  platform::ui::flush_display();
}

}  // namespace

std::string game_folder() { return GamePathPrefix() + "Game"; }

std::string levels_folder() { return game_folder() + "\\LEVELS"; }

void bind_map_pack_operations(platform::ui::Form& main_window) {
  main_window.on_click("按钮11", RunAction);
  ZIP压缩1.on_progress([](platform::zip::ProgressEvent, int percent) { OnZipProgress(percent); });
}

void RunAction() {
  switch (ActionState) {
    case kActionBackup:
      show_progress_bar(true);
      BackupOfficialMap();
      break;
    case kActionRestore:
      show_progress_bar(true);
      RestoreOfficialMap();
      break;
    case kActionDownload:
      ShowDownloadWindow();
      break;
    case kActionInstall:
      show_progress_bar(true);
      InstallSelectedPack();
      break;
  }
}

// A backup reads the game folder, so an install or restore that was killed there is settled first.
void BackupOfficialMap() {
  finish_interrupted_operation();
  FailureNote note;
  ZIP压缩1.compress(levels_folder(), backup_archive("LEVELS.zip"));
  note.after_step();
  ZIP压缩1.compress(game_folder() + "\\Map1.zip", backup_archive("默认地图备份.zip"));
  note.after_step();
  show_progress_bar(false);
  show_backup_state(platform::files::exists(backup_archive("默认地图备份.zip")));
  note.show();
}

// Both backups go back as one: a damaged second one must not leave LEVELS restored and the rest not.
void RestoreOfficialMap() {
  FailureNote note;
  if (game_folder_is_there(note)) {
    ZIP压缩1.unpack_together({{backup_archive("LEVELS.zip"), levels_folder()},
                              {backup_archive("默认地图备份.zip"), game_folder()}});
    note.after_step();
  }
  show_progress_bar(false);
  note.show();
}

void InstallSelectedPack() {
  FailureNote note;
  if (game_folder_is_there(note)) {
    ZIP压缩1.unpack(map_pack_folder() + SelectedArchiveName, game_folder());
    note.after_step();
  }
  show_progress_bar(false);
  note.show();
}

void finish_interrupted_operation() { ZIP压缩1.finish_interrupted(game_folder()); }

void OnZipProgress(int percent) {
  platform::ui::Form& window = main_window();
  window.set_position("进度条1", percent);
  window.set_part("状态条1", 1, ZIP压缩1.current_entry_name());
  platform::ui::flush_display();  // the UI thread is busy until the operation returns
}
