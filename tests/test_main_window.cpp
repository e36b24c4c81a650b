/*
 * Drives the program's start-up and main window through a fixture that starts it in a model UI
 * runtime, where message boxes, the exit code and every control are recorded and looked up by
 * name, while prefix_ holds the game install and the map pack folder on disk. Each test sets the
 * launcher path and places files before StartProgram, then clicks buttons and reads captions,
 * pictures, visibility and the program's globals. A parameterized table covers how choosing a map
 * sets the status, the action button and the selected archive, and a forked child ended
 * mid-install checks the start-up roll-back.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/catalogue.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "download_window/download_window.h"
#include "platform/files/files.h"
#include "platform/ui/runtime.h"
#include "platform/zip/interruption_points.h"
#include "platform/zip/zip_component.h"
#include "tests/support/main_window_fixture.h"

namespace {

using test_support::MainWindowTest;

// No launcher path is set in the prefix, so start-up shows exactly one message box, records exit
// code 0, and never shows the main window or fills the status bar's second part.
TEST_F(MainWindowTest, WithoutTheRegistryValueTheProgramSaysSoAndEndsWithZero) {
  StartProgram();
  ASSERT_EQ(platform::ui::recorded_message_boxes().size(), 1u);
  EXPECT_EQ(platform::ui::recorded_message_boxes()[0].text, "游戏都没有修改个屁！");
  EXPECT_EQ(platform::ui::recorded_message_boxes()[0].caption, "信息：");
  EXPECT_EQ(platform::ui::recorded_exit_code(), 0);
  EXPECT_FALSE(main_window().visible());
  EXPECT_EQ(main_window().control("状态条1").part(1), "");
}

TEST_F(MainWindowTest, StartUpShowsTheLauncherPathAndTheOfficialMap) {
  prefix_.set_launcher_path("C:\\Games\\英雄联盟\\TCLS\\Client.exe");
  // reset_model_runtime clears the recorded boxes and exit code between starts; the first start
  // must create the map pack folder, and the second must find it and behave the same.
  for (int start = 1; start <= 2; ++start) {  // the second start finds the folder present
    SCOPED_TRACE(start);
    platform::ui::reset_model_runtime();
    StartProgram();
    EXPECT_TRUE(std::filesystem::is_directory(prefix_.map_pack_folder()));
    EXPECT_TRUE(platform::ui::recorded_message_boxes().empty());
    EXPECT_EQ(main_window().control("状态条1").part(0), "提示信息：");
    EXPECT_EQ(main_window().control("状态条1").part(1), "C:\\Games\\英雄联盟\\TCLS\\Client.exe");
    EXPECT_EQ(LauncherPath, "C:\\Games\\英雄联盟\\TCLS\\Client.exe");
    EXPECT_EQ(main_window().control("标签6").caption(), "官方地图");
    EXPECT_EQ(main_window().control("标签5").caption(), "LOL官方");
    EXPECT_EQ(main_window().control("标签7").caption(), "未知");
    // The picture box shows the official entry's preview, so start-up selects the official map.
    EXPECT_EQ(main_window().control("图片框1").picture(), official_map_entry().preview);
    EXPECT_FALSE(main_window().control("进度条1").visible());
    EXPECT_TRUE(main_window().visible());
    EXPECT_FALSE(download_window().visible());
    // The exit code stays -1 here, against the 0 recorded when the program ends, while the window
    // is still open.
    EXPECT_EQ(platform::ui::recorded_exit_code(), -1);
  }
}

// The opener takes an argument without a scheme for a file name, so the page would never open.
// The program killed among the swaps of an install: the next start rolls the game folder back to
// the official files, with no temporary file of ours and no journal left.
TEST_F(MainWindowTest, StartUpSettlesAnInstallThatWasKilledHalfWay) {
  namespace fs = std::filesystem;
  prefix_.set_launcher_path("C:\\LOL\\TCLS\\Client.exe");
  // The game folder under the prefix's drive_c matches the launcher path's C:\LOL; the pack holds
  // files of the same names, so unpacking it would replace both official files.
  fs::path game = prefix_.prefix() / "drive_c/LOL/Game";
  test_support::write_host_file(game / "Map1.zip", "official map");
  test_support::write_host_file(game / "LEVELS/map11/info.txt", "official info");
  test_support::write_host_file(prefix_.folder() / "pack/Map1.zip", "pack map");
  test_support::write_host_file(prefix_.folder() / "pack/LEVELS/map11/info.txt", "pack info");
  platform::zip::ZipComponent zip;
  std::string pack = platform::files::windows_path((prefix_.folder() / "pack.zip").string());
  ASSERT_TRUE(zip.compress(platform::files::windows_path((prefix_.folder() / "pack").string()), pack));
  // The install runs in a child so that ending it at interruption point 11 leaves the test runner
  // alive; _exit skips the child's exit handlers, and an exit code other than kEndedExitCode means
  // the point was never reached.
  pid_t child = fork();
  if (child == 0) {
    // The journal's three steps, two files made and written, the journal again, the first swap.
    platform::zip::interruption_points::end_process_at(11);
    zip.unpack(pack, "C:\\LOL\\Game");
    _exit(0);
  }
  int status = -1;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == platform::zip::interruption_points::kEndedExitCode);
  // A journal left behind shows the install stopped mid-way before the program starts.
  ASSERT_TRUE(fs::exists(game / ".mapswitch-journal"));
  StartProgram();
  std::vector<std::string> names;
  // Every path under the game folder, relative and sorted, must be exactly the two official files
  // and their folders, with no temporary file or journal left.
  for (const auto& item : fs::recursive_directory_iterator(game)) names.push_back(fs::relative(item.path(), game));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LEVELS", "LEVELS/map11", "LEVELS/map11/info.txt", "Map1.zip"}));
  EXPECT_EQ(test_support::read_host_file(game / "Map1.zip"), "official map");
  EXPECT_EQ(test_support::read_host_file(game / "LEVELS/map11/info.txt"), "official info");
}

TEST_F(MainWindowTest, StartUpOpensThePublishersPageAsAnHttpAddress) {
  const std::filesystem::path bin = prefix_.folder().path() / "bin";
  const std::filesystem::path opened = prefix_.folder().path() / "opened.txt";
  std::filesystem::create_directories(bin);
  {
    // A fake opener placed first on PATH writes its first argument to a .part file and then
    // renames it, so the file appears only with its full content.
    std::ofstream opener(bin / "xdg-open");
    opener << "#!/bin/sh\nprintf '%s' \"$1\" > " << opened << ".part && mv " << opened << ".part "
           << opened << "\n";
  }
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  ::setenv("MAPSWITCH_PUBLISHER_HOST", "127.0.0.1:18089", 1);
  // The publisher host set in the environment goes into the address the program opens.
  StartProgram();
  ::unsetenv("MAPSWITCH_PUBLISHER_HOST");
  // The opener runs detached: nothing waits for it.
  for (int tries = 0; tries < 500 && !std::filesystem::exists(opened); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The loop above waits up to 500 * 10 ms = 5 s; the argument must be a whole http address ending
  // in a slash.
  std::ifstream argument(opened);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(argument), {}), "http://127.0.0.1:18089/");
}

TEST_F(MainWindowTest, ClosingTheMainWindowEndsWithZeroAndFreesTheGlobals) {
  prefix_.set_launcher_path("C:\\LOL\\TCLS\\Client.exe");
  StartProgram();
  // No backup file exists, so the pack buttons are disabled, as the table's first row shows;
  // closing is accepted, records exit code 0 and empties LauncherPath.
  main_window().click("按钮1");  // disabled: nothing changes
  EXPECT_TRUE(main_window().request_close());
  EXPECT_EQ(platform::ui::recorded_exit_code(), 0);
  EXPECT_EQ(LauncherPath, "");
}

// One row of the selection table: what is in the map pack folder, what the user clicks, and
// what the window shows afterwards.
struct SelectionCase {
  // Becomes the test's name through the lambda at the end of the instantiation.
  const char* name;
  std::vector<std::string> files;    // names in the map pack folder; "dir:" marks a folder
  std::vector<const char*> clicks;   // buttons clicked after start-up
  const char* map_name;              // 标签6
  const char* status;                // 标签8
  const char* action;                // 按钮11
  MapActionState state;
  bool packs_disabled;
  const char* archive_name;          // SelectedArchiveName
  bool url_empty;                    // SelectedPackUrl == ""
};

class Selection : public MainWindowTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(Selection, ShowsTheChoiceAndSetsTheAction) {
  const SelectionCase& c = GetParam();
  prefix_.set_launcher_path("C:\\LOL\\TCLS\\Client.exe");
  for (const std::string& file : c.files) {
    // A name starting with dir: becomes a folder named by the rest, so a folder named like an
    // archive counts as a downloaded pack.
    bool folder = file.starts_with("dir:");
    PutInMapPackFolder(folder ? file.substr(4) : file, folder);
  }
  StartProgram();
  for (const char* button : c.clicks) main_window().click(button);

  EXPECT_EQ(main_window().control("标签6").caption(), c.map_name);
  EXPECT_EQ(main_window().control("标签8").caption(), c.status);
  EXPECT_EQ(main_window().control("按钮11").caption(), c.action);
  EXPECT_EQ(ActionState, c.state);
  // All nine pack buttons share one disabled state in each row.
  EXPECT_EQ(PackButtonsDisabled(), std::vector<bool>(9, c.packs_disabled));
  // The official map button and the action button stay enabled in every row.
  EXPECT_FALSE(main_window().control("按钮9").disabled());
  EXPECT_FALSE(main_window().control("按钮11").disabled());
  EXPECT_EQ(SelectedArchiveName, c.archive_name);
  EXPECT_EQ(SelectedPackUrl.empty(), c.url_empty);
}

// Rows show, e.g., that LEVELS.zip alone is no backup, that 按钮4 shows 血之峡谷 yet looks up 雪之峡谷.zip,
// and that returning to the official map keeps the last pack's archive name while clearing its
// URL.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, Selection,
    ::testing::Values(
        SelectionCase{"FirstStartWithoutBackup", {}, {}, "官方地图", "- 未备份 -", "一键备份",
                      kActionBackup, true, "", true},
        SelectionCase{"BackupPresentWithoutLevels", {"默认地图备份.zip"}, {}, "官方地图",
                      "- 已备份 -", "一键还原", kActionRestore, false, "", true},
        SelectionCase{"LevelsBackupAloneIsNoBackup", {"LEVELS.zip"}, {}, "官方地图",
                      "- 未备份 -", "一键备份", kActionBackup, true, "", true},
        SelectionCase{"ClickOnADisabledPackDoesNothing", {}, {"按钮3"}, "官方地图",
                      "- 未备份 -", "一键备份", kActionBackup, true, "", true},
        SelectionCase{"PackNotDownloaded", {"默认地图备份.zip"}, {"按钮3"}, "爱心峡谷",
                      "- 未下载 -", "一键下载", kActionDownload, false, "\\爱心峡谷.zip", false},
        SelectionCase{"PackDownloaded", {"默认地图备份.zip", "爱心峡谷.zip"}, {"按钮3"},
                      "爱心峡谷", "- 已下载 -", "一键修改", kActionInstall, false,
                      "\\爱心峡谷.zip", false},
        SelectionCase{"BloodValleyLooksUpSnowValley", {"默认地图备份.zip", "雪之峡谷.zip"},
                      {"按钮4"}, "血之峡谷", "- 已下载 -", "一键修改", kActionInstall, false,
                      "\\雪之峡谷.zip", false},
        SelectionCase{"HalloweenLabelDiffersFromItsButton", {"默认地图备份.zip"}, {"按钮1"},
                      "S万圣节", "- 未下载 -", "一键下载", kActionDownload, false,
                      "\\S2万圣节.zip", false},
        SelectionCase{"AFolderNamedLikeThePackCounts", {"默认地图备份.zip", "dir:AREA63.zip"},
                      {"按钮6"}, "AREA63", "- 已下载 -", "一键修改", kActionInstall, false,
                      "\\AREA63.zip", false},
        SelectionCase{"OfficialMapAfterAPackKeepsItsArchiveName",
                      {"默认地图备份.zip", "荒漠峡谷.zip"}, {"按钮10", "按钮9"}, "官方地图",
                      "- 已备份 -", "一键还原", kActionRestore, false, "\\荒漠峡谷.zip", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, DeletingAPackShowsItAsNotDownloadedOnTheNextChoice) {
  prefix_.set_launcher_path("C:\\LOL\\TCLS\\Client.exe");
  PutInMapPackFolder("默认地图备份.zip");
  PutInMapPackFolder("AREA91.zip");
  StartProgram();
  // The action is worked out on each click from the folder's current content: the same button
  // shows the install action while AREA91.zip exists and the download action once it is removed.
  main_window().click("按钮5");
  EXPECT_EQ(main_window().control("按钮11").caption(), "一键修改");
  RemoveFromMapPackFolder("AREA91.zip");
  main_window().click("按钮5");
  EXPECT_EQ(main_window().control("标签8").caption(), "- 未下载 -");
  EXPECT_EQ(main_window().control("按钮11").caption(), "一键下载");
}

// The download window knows the main window only through the link the start-up installs.
TEST_F(MainWindowTest, TheDownloadActionSwapsTheWindowsAndClosingTheDownloadWindowSwapsBack) {
  prefix_.set_launcher_path("C:\\LOL\\TCLS\\Client.exe");
  PutInMapPackFolder("默认地图备份.zip");
  StartProgram();
  // Choosing a pack not yet downloaded and clicking the action shows the download window in place
  // of the main window; its close request is refused and only hides it, bringing the main window
  // back.
  main_window().click("按钮3");
  ASSERT_EQ(main_window().control("按钮11").caption(), "一键下载");
  main_window().click("按钮11");
  EXPECT_TRUE(download_window().visible());
  EXPECT_FALSE(main_window().visible());
  EXPECT_FALSE(download_window().request_close());  // refused: it only hides
  EXPECT_FALSE(download_window().visible());
  EXPECT_TRUE(main_window().visible());
}

TEST_F(MainWindowTest, EveryPackButtonSelectsItsOwnEntry) {
  ::setenv("MAPSWITCH_PACK_HOST", "127.0.0.1:8089", 1);
  prefix_.set_launcher_path("C:\\LOL\\TCLS\\Client.exe");
  PutInMapPackFolder("默认地图备份.zip");
  StartProgram();
  // MAPSWITCH_PACK_HOST sets the host of every download URL; each catalogue entry except the
  // official one, recognised by its address, must show its own preview and the same publisher
  // label, and get the host followed by its download_path.
  for (const MapEntry& entry : map_catalogue()) {
    if (&entry == &official_map_entry()) continue;
    main_window().click(entry.button);
    EXPECT_EQ(main_window().control("图片框1").picture(), entry.preview);
    EXPECT_EQ(main_window().control("标签5").caption(), "溪石社");
    EXPECT_EQ(SelectedPackUrl, "http://127.0.0.1:8089" + std::string(entry.download_path));
  }
  ::unsetenv("MAPSWITCH_PACK_HOST");
}

}  // namespace
