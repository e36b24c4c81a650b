// Backup, restore and install through the main window, on the model-only runtime, over a temporary
// Wine-style prefix whose drive X: is a scratch folder.
#include "app/map_pack_operations.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "app/catalogue.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "platform/files/files.h"
#include "platform/ui/runtime.h"
#include "platform/zip/interruption_points.h"
#include "platform/zip/zip_component.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;
using platform::ui::Control;
using platform::ui::Form;
using test_support::read_host_file;
using test_support::run_command;
using test_support::utf8;
using test_support::write_host_file;

namespace {


// What the progress bar went through while an operation ran.
class ProgressRecorder : public platform::ui::FormView {
 public:
  // One snapshot of the control named 进度条1, taken each time the form reports that control changed.
  // The tests read the sequence to check that the bar was shown, advanced and hidden in that
  // order.
  struct Seen {
    int position;
    bool visible;
  };
  std::vector<Seen> seen;

  // Changes to every other control are ignored, so seen holds only progress bar updates, in the
  // order the form reported them.
  void control_changed(const Control& control) override {
    if (control.name() == "进度条1") seen.push_back({control.position(), control.visible()});
  }
  void visibility_changed(bool) override {}
};

// Maps each path under root, written relative to root, to that file's bytes, or to "/" for a
// folder. Two calls compare equal only when the same files and folders hold the same bytes.
// Example: a root holding LEVELS/map12/scene.bin gives the keys LEVELS, LEVELS/map12 and
// LEVELS/map12/scene.bin.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    tree[fs::relative(item.path(), root).string()] = item.is_directory() ? "/" : read_host_file(item.path());
  }
  return tree;
}

class MapPackOperationsTest : public ::testing::Test {
 protected:
  // The model-only runtime is started once for the whole suite. Each test only resets it, in the
  // fixture constructor.
  static void SetUpTestSuite() { platform::ui::init_runtime(platform::ui::Backend::ModelOnly); }

  // Builds a Wine-style prefix whose dosdevices/x: link leads to scratch/drive_x, and points
  // WINEPREFIX at it, so Windows paths on X: land in the scratch folder. The run folder, with its
  // map-pack subfolder, is redirected there too. The runtime is reset before the main window
  // loads, so no form or recorded state carries over from an earlier test.
  MapPackOperationsTest() {
    fs::create_directories(scratch / "prefix/dosdevices");
    // The link's target does not exist yet; drive_x only appears once a test writes files under
    // game().
    fs::create_directory_symlink(scratch / "drive_x", scratch / "prefix/dosdevices/x:");
    setenv("WINEPREFIX", (scratch / "prefix").c_str(), 1);
    fs::create_directories(scratch / utf8(u8"run/地图包"));
    platform::files::override_run_directory((scratch / "run").string());
    platform::ui::reset_model_runtime();
    window = &load_main_window();
    // The window takes ownership of the recorder, and the raw pointer is kept for the tests to
    // read what it saw.
    auto owned = std::make_unique<ProgressRecorder>();
    recorder = owned.get();
    window->attach_view(std::move(owned));
    // A launcher inside a TCLS folder, so the game folder is the sibling Game folder, which is the
    // folder game() names on the host side.
    LauncherPath = "X:\\Games\\英雄联盟\\TCLS\\launcher.exe";
    // The globals outlive each fixture, so an archive chosen by an earlier test is cleared here.
    SelectedArchiveName.clear();
  }

  // Undoes the environment and run-folder overrides. The scratch member is destroyed only after
  // this body has run.
  ~MapPackOperationsTest() override {
    platform::files::override_run_directory("");
    unsetenv("WINEPREFIX");
  }

  fs::path game() const { return scratch / utf8(u8"drive_x/Games/英雄联盟/Game"); }
  fs::path pack_folder() const { return scratch / utf8(u8"run/地图包"); }

  void make_official_map() {
    write_host_file(game() / "LEVELS/map11/info.txt", "summoner's rift");
    write_host_file(game() / utf8(u8"LEVELS/map11/纹理/地面.dds"), std::string(200'000, 'g'));
    write_host_file(game() / "LEVELS/map12/scene.bin", "howling abyss");
    write_host_file(game() / "Map1.zip", "official Map1 archive");
  }

  // True only when unzip's integrity test exits with 0. status starts at -1, so a status that is
  // never filled in counts as a failure.
  bool verifies(const fs::path& archive) {
    int status = -1;
    run_command("unzip -tq '" + archive.string() + "' >/dev/null 2>&1", &status);
    return status == 0;
  }

  // Zips a scratch folder that holds the given relative paths into the pack folder under
  // archive_name, passing both paths to ZipComponent in Windows form. A failed ASSERT_TRUE here
  // ends only this helper, not the calling test.
  void make_pack(const char8_t* archive_name, const std::map<std::string, std::string>& files) {
    test_support::ScratchFolder source;
    for (const auto& [name, bytes] : files) write_host_file(source / name, bytes);
    platform::zip::ZipComponent zip;
    ASSERT_TRUE(zip.compress(platform::files::windows_path(source.path().string()),
                             platform::files::windows_path((pack_folder() / utf8(archive_name)).string())));
  }

  // Constructed before the constructor body runs and removed after the destructor body, so every
  // path the tests touch lives under it.
  test_support::ScratchFolder scratch;
  Form* window = nullptr;
  ProgressRecorder* recorder = nullptr;
};

// The game folder is derived from the launcher path. Under ...\\TCLS\\launcher.exe it is the
// sibling Game folder on the same drive. Without a TCLS folder it falls back to the relative Game.
TEST_F(MapPackOperationsTest, GameFoldersLieBesideTcls) {
  EXPECT_EQ(game_folder(), "X:\\Games\\英雄联盟\\Game");
  EXPECT_EQ(levels_folder(), "X:\\Games\\英雄联盟\\Game\\LEVELS");
  fs::create_directories(game() / "LEVELS");
  EXPECT_TRUE(fs::equivalent(platform::files::host_path(levels_folder()), game() / "LEVELS"));
  LauncherPath = "D:\\英雄联盟\\launcher.exe";
  EXPECT_EQ(game_folder(), "Game");
  EXPECT_EQ(levels_folder(), "Game\\LEVELS");
}

// A backup writes both zips, enables every pack button and turns 按钮11 into a restore. A second
// click puts back each backed-up file, including a deleted map12 and Map1.zip, and leaves a file
// added by a pack in place.
TEST_F(MapPackOperationsTest, BackupThenASecondClickRestoresWithoutRemovingAnything) {
  make_official_map();
  SelectOfficialMap();
  ASSERT_EQ(window->control("按钮11").caption(), "一键备份");
  ASSERT_TRUE(window->control("按钮1").disabled());
  std::map<std::string, std::string> official = tree_of(game());

  window->click("按钮11");
  EXPECT_TRUE(verifies(pack_folder() / "LEVELS.zip"));
  EXPECT_TRUE(verifies(pack_folder() / utf8(u8"默认地图备份.zip")));
  for (const MapEntry& pack : pack_entries()) {
    EXPECT_FALSE(window->control(pack.button).disabled()) << pack.button;
  }
  EXPECT_EQ(window->control("标签8").caption(), "- 已备份 -");
  EXPECT_EQ(window->control("按钮11").caption(), "一键还原");
  EXPECT_EQ(ActionState, kActionRestore);
  EXPECT_FALSE(window->control("进度条1").visible());
  EXPECT_EQ(window->control("进度条1").position(), 100);
  EXPECT_EQ(window->control("状态条1").part(1), "map12/scene.bin");

  // These lines act as a pack would: they change one file, add one, delete a folder and remove
  // Map1.zip.
  write_host_file(game() / "LEVELS/map11/info.txt", "a pack's version");
  write_host_file(game() / "LEVELS/added_by_pack.txt", "stays");
  fs::remove_all(game() / "LEVELS/map12");
  fs::remove(game() / "Map1.zip");
  window->click("按钮11");
  // A restore does not delete extra files, so the expected tree gains the added one.
  official["LEVELS/added_by_pack.txt"] = "stays";
  EXPECT_EQ(tree_of(game()), official);
  EXPECT_FALSE(window->control("进度条1").visible());
  EXPECT_EQ(ActionState, kActionRestore);
  EXPECT_EQ(window->control("按钮11").caption(), "一键还原");
}

// The first update must show the bar and the last must hide it. Every update between them must be
// visible, with positions that never go down and that end at 100.
TEST_F(MapPackOperationsTest, TheProgressBarIsShownAndMovesWhileTheOperationRuns) {
  make_official_map();
  SelectOfficialMap();
  recorder->seen.clear();
  window->click("按钮11");
  ASSERT_GE(recorder->seen.size(), 4u);
  EXPECT_TRUE(recorder->seen.front().visible);
  EXPECT_FALSE(recorder->seen.back().visible);
  std::vector<int> positions;
  // Only the inner entries are collected. Example: four entries give the positions of entries 1
  // and 2, and the first and last entries only count for their visibility.
  for (std::size_t i = 1; i + 1 < recorder->seen.size(); ++i) {
    EXPECT_TRUE(recorder->seen[i].visible);
    positions.push_back(recorder->seen[i].position);
  }
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_LT(positions.front(), 100);
  EXPECT_EQ(positions.back(), 100);
}

TEST_F(MapPackOperationsTest, AFailedBackupLeavesThePacksDisabled) {
  SelectOfficialMap();
  // Without the game folder, no zip may appear, the packs stay disabled and 按钮11 keeps its backup
  // caption.
  window->click("按钮11");  // there is no game folder to back up
  EXPECT_FALSE(fs::exists(pack_folder() / "LEVELS.zip"));
  EXPECT_FALSE(fs::exists(pack_folder() / utf8(u8"默认地图备份.zip")));
  for (const MapEntry& pack : pack_entries()) {
    EXPECT_TRUE(window->control(pack.button).disabled()) << pack.button;
  }
  EXPECT_EQ(window->control("标签8").caption(), "- 未备份 -");
  EXPECT_EQ(window->control("按钮11").caption(), "一键备份");
  EXPECT_FALSE(window->control("进度条1").visible());
}

// Without TCLS the game folder is the relative Game, resolved against the process's current
// folder. The test moves there only for the click and moves back before checking anything.
TEST_F(MapPackOperationsTest, WithoutTclsTheGameFolderIsRelativeToTheCurrentFolder) {
  LauncherPath = "D:\\英雄联盟\\launcher.exe";
  fs::path here = fs::current_path();
  write_host_file(scratch / "cwd/Game/LEVELS/level.txt", "relative");
  write_host_file(scratch / "cwd/Game/Map1.zip", "relative map");
  fs::current_path(scratch / "cwd");
  SelectOfficialMap();
  window->click("按钮11");
  fs::current_path(here);
  EXPECT_TRUE(verifies(pack_folder() / "LEVELS.zip"));
  EXPECT_TRUE(verifies(pack_folder() / utf8(u8"默认地图备份.zip")));
  EXPECT_EQ(ActionState, kActionRestore);
}

// Owner-read-only files in the game folder must still be replaced. map12, which the pack does not
// contain, is left as it was.
TEST_F(MapPackOperationsTest, InstallReplacesReadOnlyGameFiles) {
  make_official_map();
  make_pack(u8"爱心峡谷.zip", {{"LEVELS/map11/info.txt", "love valley"}, {"Map1.zip", "pack Map1"}});
  fs::permissions(game() / "LEVELS/map11/info.txt", fs::perms::owner_read);
  fs::permissions(game() / "Map1.zip", fs::perms::owner_read);
  SelectMapPack(map_catalogue()[4]);  // 按钮3, 爱心峡谷
  ASSERT_EQ(ActionState, kActionInstall);
  window->click("按钮11");
  EXPECT_EQ(read_host_file(game() / "LEVELS/map11/info.txt"), "love valley");
  EXPECT_EQ(read_host_file(game() / "Map1.zip"), "pack Map1");
  EXPECT_EQ(read_host_file(game() / "LEVELS/map12/scene.bin"), "howling abyss");
  EXPECT_FALSE(window->control("进度条1").visible());
  EXPECT_EQ(ActionState, kActionInstall);
  EXPECT_EQ(window->control("按钮11").caption(), "一键修改");
}

TEST_F(MapPackOperationsTest, APackThatWouldWriteOutsideTheGameIsRefusedWithAClearText) {
  make_official_map();
  make_pack(u8"爱心峡谷.zip", {{"evil.txt", "x"}});
  // Rename the entry to climb out of the game folder; same length, so the archive stays intact.
  fs::path archive = pack_folder() / utf8(u8"爱心峡谷.zip");
  std::string bytes = read_host_file(archive);
  // Every occurrence of the name is replaced, for example the copies in the local header and in
  // the central directory. Both names are 8 bytes long, so no offset in the archive moves.
  for (std::size_t at; (at = bytes.find("evil.txt")) != std::string::npos;) bytes.replace(at, 8, "../e.txt");
  write_host_file(archive, bytes);
  SelectMapPack(map_catalogue()[4]);
  window->click("按钮11");
  // ../e.txt would land one level above Game, so nothing may exist there.
  EXPECT_FALSE(fs::exists(game().parent_path() / "e.txt"));
  // rfind with position 0 equals 0 only when the status text starts with the refusal message.
  // Whatever follows the message is not checked.
  EXPECT_EQ(window->control("状态条1").part(1).rfind("压缩包里有写到目标文件夹之外的文件名", 0), 0u)
      << window->control("状态条1").part(1);
  EXPECT_FALSE(window->control("进度条1").visible());
}

// The two backups go back as one: a damaged 默认地图备份.zip leaves LEVELS as the pack left it too.
TEST_F(MapPackOperationsTest, ARestoreWithADamagedBackupRestoresNothing) {
  make_official_map();
  SelectOfficialMap();
  window->click("按钮11");
  ASSERT_EQ(ActionState, kActionRestore);
  // These lines act as a pack would after the backup, so a restore that went through would change
  // the tree.
  write_host_file(game() / "LEVELS/map11/info.txt", "a pack's version");
  write_host_file(game() / "Map1.zip", "a pack's Map1");
  std::map<std::string, std::string> modded = tree_of(game());
  fs::path map_backup = pack_folder() / utf8(u8"默认地图备份.zip");
  std::string bytes = read_host_file(map_backup);
  std::size_t data = bytes.find("official Map1 archive");
  ASSERT_NE(data, std::string::npos) << "the tiny Map1.zip is stored as it is";
  // XOR with 0x20 turns the first letter 'o' into 'O'. The archive's length stays the same, and
  // only the stored file's bytes no longer match.
  bytes[data] ^= 0x20;
  write_host_file(map_backup, bytes);
  window->click("按钮11");
  // Neither backup was applied, so even LEVELS, whose own zip is intact, still holds the modded
  // files.
  EXPECT_EQ(tree_of(game()), modded);
  EXPECT_EQ(window->control("状态条1").part(1), "压缩包里的文件已损坏，整个压缩包未安装：Map1.zip");
  EXPECT_FALSE(window->control("进度条1").visible());
}

// A launcher path whose "TCLS" is in another letter case, or sits inside a folder name, leads to
// no game folder: install and restore then write nothing anywhere and say why.
TEST_F(MapPackOperationsTest, WithoutAGameFolderNothingIsWritten) {
  make_official_map();
  make_pack(u8"爱心峡谷.zip", {{"LEVELS/map11/info.txt", "love valley"}});
  fs::path here = fs::current_path();
  // An empty current folder: a write through the relative fallback Game would show up here and
  // fail the is_empty check.
  fs::create_directories(scratch / "cwd");
  fs::current_path(scratch / "cwd");
  const char* const launcher_paths[] = {"X:\\Games\\英雄联盟\\tcls\\launcher.exe",
                                        "X:\\Games\\英雄联盟\\install_no_TCLS\\launcher.exe"};
  for (const char* launcher_path : launcher_paths) {
    LauncherPath = launcher_path;
    std::map<std::string, std::string> drive = tree_of(scratch / "drive_x");
    SelectMapPack(map_catalogue()[4]);
    window->click("按钮11");
    EXPECT_EQ(tree_of(scratch / "drive_x"), drive) << launcher_path;
    EXPECT_TRUE(fs::is_empty(scratch / "cwd")) << launcher_path;
    // The message ends with game_folder() as derived from the LauncherPath set in this round.
    EXPECT_EQ(window->control("状态条1").part(1), "找不到游戏的 Game 文件夹，未写入任何文件：" + game_folder());
    EXPECT_FALSE(window->control("进度条1").visible());
  }
  fs::current_path(here);
}

// LEVELS linked to a folder outside the game: the install writes nothing there or anywhere.
TEST_F(MapPackOperationsTest, AnInstallThroughALinkedLevelsFolderIsRefusedWithAClearText) {
  make_official_map();
  write_host_file(scratch / "elsewhere/map11/info.txt", "not the game's");
  // LEVELS becomes a link to elsewhere, which holds a file that the pack would overwrite.
  fs::remove_all(game() / "LEVELS");
  fs::create_directory_symlink(scratch / "elsewhere", game() / "LEVELS");
  make_pack(u8"爱心峡谷.zip", {{"LEVELS/map11/info.txt", "love valley"}, {"Map1.zip", "pack Map1"}});
  SelectMapPack(map_catalogue()[4]);
  window->click("按钮11");
  EXPECT_EQ(read_host_file(scratch / "elsewhere/map11/info.txt"), "not the game's");
  // Map1.zip lies outside LEVELS and is still untouched, because the whole archive is refused.
  EXPECT_EQ(read_host_file(game() / "Map1.zip"), "official Map1 archive");
  EXPECT_EQ(window->control("状态条1").part(1), "目标文件夹里有指向别处的链接，整个压缩包已拒绝：LEVELS/");
  EXPECT_FALSE(window->control("进度条1").visible());
}

// A backup names a link inside LEVELS instead of packing what it points to.
TEST_F(MapPackOperationsTest, ABackupOfALevelsFolderWithALinkSaysSo) {
  make_official_map();
  // A file link inside LEVELS/map12 that leads to Map1.zip.
  fs::create_symlink(game() / "Map1.zip", game() / "LEVELS/map12/alias.bin");
  SelectOfficialMap();
  window->click("按钮11");
  EXPECT_EQ(window->control("状态条1").part(1), "备份失败，文件夹里有链接，未备份：map12/alias.bin");
  // No partial LEVELS.zip is left behind after the refusal.
  EXPECT_FALSE(fs::exists(pack_folder() / "LEVELS.zip"));
}

// An install killed among its swaps is rolled back before the next backup reads the game folder:
// the backup holds the official files and none of ours.
TEST_F(MapPackOperationsTest, ABackupAfterAKilledInstallBacksUpTheOfficialMapOnly) {
  make_official_map();
  SelectOfficialMap();
  window->click("按钮11");
  std::map<std::string, std::string> official = tree_of(game());
  make_pack(u8"爱心峡谷.zip", {{"LEVELS/map11/info.txt", "love valley"}, {"LEVELS/map11/new.txt", "new"},
                               {"Map1.zip", "pack Map1"}});
  SelectMapPack(map_catalogue()[4]);
  // The install runs in a forked child that ends at an interruption point. The parent then sees
  // the files exactly as the kill left them.
  pid_t child = fork();
  if (child == 0) {
    // The journal's three steps, three files made and written, the journal again, the first swap.
    platform::zip::interruption_points::end_process_at(13);
    window->click("按钮11");
    // _exit keeps the child from returning into the test body. Otherwise it would run the parent's
    // remaining steps and tear down the fixture, removing the scratch folder.
    _exit(0);
  }
  int status = -1;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == platform::zip::interruption_points::kEndedExitCode);
  ASSERT_NE(tree_of(game()), official) << "the kill left something to settle";
  // The parent never ran the install and SelectMapPack left it in the install state, so the action
  // is forced to backup for the next click.
  ActionState = kActionBackup;
  window->click("按钮11");
  EXPECT_EQ(tree_of(game()), official);
  std::string listing = run_command("unzip -Z1 '" + (pack_folder() / "LEVELS.zip").string() + "'");
  // The backup must hold no name containing .mapswitch. The listing is printed when the check
  // fails.
  EXPECT_EQ(listing.find(".mapswitch"), std::string::npos) << listing;
}

}  // namespace
