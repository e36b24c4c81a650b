// Links in the folders the ZIP component writes to or packs, on Windows: a folder link (a reparse
// point) is never entered. Wine makes no links of its own, so a CTest fixture (links.sh) makes
// them on the Linux side, in the folder MAPSWITCH_LINKS names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files/folder_handle.h"
#include "platform/files/host_paths.h"
#include "platform/zip/zip_component.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::files::FolderHandle;
using platform::files::FolderItem;
using platform::zip::Failure;
using platform::zip::ZipComponent;

// The fixture's Linux folder as Wine's Z: drive shows it.
std::string links_folder() {
  const char* linux_path = std::getenv("MAPSWITCH_LINKS");
  std::string path = linux_path ? std::string("Z:") + linux_path : "";
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

class LinksWindows : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(links_.empty()) << "MAPSWITCH_LINKS names no folder"; }
  std::string read(const std::string& relative) const {
    return test_support::read_host_file(platform::files::path_of_utf8(links_ + "\\" + relative));
  }

  const std::string links_ = links_folder();
  ZipComponent zip_;
};

TEST_F(LinksWindows, AFolderHandleSeesALinkAndNeverEntersIt) {
  FolderHandle game = FolderHandle::open(links_ + "\\Game");
  ASSERT_TRUE(game.is_open());
  EXPECT_EQ(game.look("LEVELS").kind, FolderItem::Link);
  EXPECT_FALSE(game.open_folder("LEVELS").is_open());
  EXPECT_EQ(game.look("Map1.zip").kind, FolderItem::File);
}

TEST_F(LinksWindows, AnUnpackThroughAFolderLinkIsRefusedWhole) {
  test_support::ScratchFolder scratch;
  test_support::write_host_file(scratch / "pack/LEVELS/info.txt", "new");
  test_support::write_host_file(scratch / "pack/Map1.zip", "new map");
  const std::string archive = platform::files::utf8_of(scratch / "pack.zip");
  ASSERT_TRUE(zip_.compress(platform::files::utf8_of(scratch / "pack"), archive));
  EXPECT_FALSE(zip_.unpack(archive, links_ + "\\Game"));
  EXPECT_EQ(zip_.failure(), Failure::LinkInTarget);
  EXPECT_EQ(read("outside\\info.txt"), "outside, untouched");
  EXPECT_EQ(read("Game\\Map1.zip"), "old map");
}

TEST_F(LinksWindows, ABackupOfAFolderWithALinkFailsAndNamesIt) {
  test_support::ScratchFolder scratch;
  const std::string archive = platform::files::utf8_of(scratch / "backup.zip");
  EXPECT_FALSE(zip_.compress(links_ + "\\source", archive));
  EXPECT_EQ(zip_.failure(), Failure::LinkInSource);
  EXPECT_EQ(zip_.failed_entry_name(), "sub/to_outside");
  EXPECT_FALSE(fs::exists(scratch / "backup.zip"));
}

}  // namespace
