/*
 * Checks how the program's Windows-style GBK paths map onto host paths and back, and the file
 * helpers built on that mapping. A parameterised table runs each Windows path through host_path
 * and compares it with the expected host path once the prefix folders are filled in. The plain
 * tests cover a GBK trail byte equal to a backslash, Z: paths made from host paths, the run
 * directory, existence checks, folder creation and the read-only attribute. Each test builds its
 * own GamePrefix, and the expected results point into its folders.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/codepage/codepage.h"
#include "platform/files/files.h"
#include "tests/support/game_prefix.h"

namespace {

namespace fs = std::filesystem;
using test_support::GamePrefix;

// One table row; the generator at the end of the instantiation uses name as the test name, so
// every name must be a distinct identifier.
struct PathCase {
  const char* name;
  std::string windows;        // GBK
  std::string host_relative;  // GBK; "<prefix>" and "<dosdevices>" stand for those folders
};

class PathMapping : public ::testing::TestWithParam<PathCase> {};

// Drive x is mapped to a folder so the X: rows have a link to follow, yet their expected path
// keeps the dosdevices/x: form: host_path goes through the link, not to its target.
TEST_P(PathMapping, MapsWindowsPathsOntoThePrefix) {
  GamePrefix prefix;
  prefix.map_drive('x', "x-drive");
  // The table holds GBK, while host paths are compared as UTF-8.
  std::string expected = test_support::utf8(GetParam().host_relative);
  // Only a leading token is replaced, e.g. "<prefix>/drive_c/Games/LOL" becomes the prefix folder
  // followed by "/drive_c/Games/LOL"; rows without a token stay as they are.
  auto substitute = [&](const std::string& token, const std::string& value) {
    if (expected.starts_with(token)) expected = value + expected.substr(token.size());
  };
  substitute("<prefix>", prefix.prefix().string());
  substitute("<dosdevices>", (prefix.prefix() / "dosdevices").string());
  EXPECT_EQ(platform::files::host_path(GetParam().windows), expected);
}

// Drive letters come out lower-case, an unmapped drive still goes under dosdevices, and separators
// of either kind collapse with no trailing one; EndsAtZeroByte passes all six bytes, so the
// mapping must stop at the zero.
INSTANTIATE_TEST_SUITE_P(
    Table, PathMapping,
    ::testing::Values(
        PathCase{"DriveThroughDosdevices", "X:\\Games\\英雄联盟\\Game",
                 "<dosdevices>/x:/Games/英雄联盟/Game"},
        PathCase{"LowerCaseDriveLetter", "x:\\a", "<dosdevices>/x:/a"},
        PathCase{"DriveCWithoutLink", "C:\\Games\\LOL", "<prefix>/drive_c/Games/LOL"},
        PathCase{"DriveZIsTheRoot", "Z:\\opt\\mapswitch", "/opt/mapswitch"},
        PathCase{"DriveZAlone", "Z:\\", "/"},
        PathCase{"UnmappedDriveStaysUnderDosdevices", "Q:\\a", "<dosdevices>/q:/a"},
        PathCase{"RelativePath", "Game\\LEVELS", "Game/LEVELS"},
        PathCase{"MixedAndRepeatedSeparators", "Z:/opt\\\\a//b\\", "/opt/a/b"},
        PathCase{"ChineseNames", "地图包\\雪之峡谷.zip", "地图包/雪之峡谷.zip"},
        PathCase{"EndsAtZeroByte", std::string("Z:\\a\0b", 6), "/a"}),
    [](const auto& info) { return std::string(info.param.name); });

// A byte-wise split on '\\' would cut the character in two; the expected path keeps it whole,
// converted to UTF-8.
TEST(PathMapping, TrailByteLikeBackslashIsNoSeparator) {
  std::string character = "\xB1\x5C";  // one GBK character whose second byte is '\\'
  EXPECT_EQ(platform::files::host_path("Z:\\tmp\\" + character + ".zip"),
            "/tmp/" + platform::codepage::gbk_to_utf8(character) + ".zip");
}

// Host paths go in as UTF-8 and come out as GBK paths on Z:, without the trailing slash.
TEST(PathMapping, HostPathsBecomeZDrivePaths) {
  EXPECT_EQ(platform::files::windows_path("/opt/mapswitch"), "Z:\\opt\\mapswitch");
  EXPECT_EQ(platform::files::windows_path(test_support::utf8("/opt/地图/")), "Z:\\opt\\地图");
}

// run_directory gives a Windows path, so host_path brings it back for the comparison: first the
// executable's folder, then, with a prefix alive, the prefix's run directory.
TEST(PathMapping, RunDirectoryIsTheProgramFolderUnlessOverridden) {
  fs::path exe = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(platform::files::host_path(platform::files::run_directory()),
            exe.parent_path().string());
  GamePrefix prefix;
  EXPECT_EQ(platform::files::host_path(platform::files::run_directory()),
            prefix.run_directory().string());
}

// exists holds for a folder named AREA63.zip just as for a file, and a second create_directory on
// the same name returns false.
TEST(Files, ExistsFindsFilesAndFoldersAlike) {
  GamePrefix prefix;
  fs::create_directories(prefix.prefix() / "drive_c" / test_support::utf8("地图包") / "AREA63.zip");
  test_support::write_host_file(prefix.prefix() / "drive_c" / "a.zip", "x");
  EXPECT_TRUE(platform::files::exists("C:\\地图包\\AREA63.zip"));
  EXPECT_TRUE(platform::files::exists("C:\\a.zip"));
  EXPECT_FALSE(platform::files::exists("C:\\b.zip"));
  EXPECT_TRUE(platform::files::create_directory("C:\\新建"));
  EXPECT_FALSE(platform::files::create_directory("C:\\新建"));
  EXPECT_TRUE(fs::is_directory(prefix.prefix() / "drive_c" / test_support::utf8("新建")));
}

TEST(Files, ReadOnlyAttributeIsKeptInTheFileMode) {
  GamePrefix prefix;
  test_support::write_host_file(prefix.prefix() / "drive_c" / "f.txt", "x");
  platform::files::set_attributes("C:\\f.txt", {.read_only = true, .hidden = true});
  EXPECT_TRUE(platform::files::attributes("C:\\f.txt").read_only);
  EXPECT_EQ(fs::status(prefix.prefix() / "drive_c" / "f.txt").permissions() & fs::perms::owner_write,
            fs::perms::none);
  // An empty attribute set turns read_only off again.
  platform::files::set_attributes("C:\\f.txt", {});
  EXPECT_FALSE(platform::files::attributes("C:\\f.txt").read_only);
  // Writable again for its owner only: a file the program loads code from stays private.
  EXPECT_EQ(fs::status(prefix.prefix() / "drive_c" / "f.txt").permissions() &
                (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
            fs::perms::owner_write);
}

}  // namespace
