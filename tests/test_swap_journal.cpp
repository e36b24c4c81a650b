// The swap phase under a kill: an unpack ended dead at each point where it changes the disk (each
// temporary file created and written, each journal write, each swap, each clean-up), then the
// next start's recovery, leaves the target all old or all new and no temporary file of ours; with
// an exchange and without one (as on vfat or ntfs-3g).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/files/files.h"
#include "platform/zip/interruption_points.h"
#include "platform/zip/swap_journal.h"
#include "platform/zip/zip_component.h"
#include "tests/support/child_case.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;
namespace points = platform::zip::interruption_points;
using platform::zip::ZipComponent;
using test_support::read_host_file;
using test_support::write_host_file;

namespace {

std::string windows(const fs::path& host) { return platform::files::windows_path(host.string()); }

using Tree = std::map<std::string, std::string>;

// Relative path ("/"-separated, UTF-8) -> content ("/" for a folder); every name of ours is
// listed as it is.
Tree tree_of(const fs::path& root) {
  Tree tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::u8string name = fs::relative(item.path(), root).generic_u8string();
    tree[std::string(name.begin(), name.end())] = item.is_directory() ? "/" : read_host_file(item.path());
  }
  return tree;
}

void write_tree(const fs::path& root, const Tree& tree) {
  fs::remove_all(root);
  fs::create_directories(root);
  for (const auto& [name, content] : tree) {
    content == "/" ? (void)fs::create_directories(root / name)
                   : write_host_file(root / name, content);
  }
}

Tree merged(Tree base, const Tree& over) {
  for (const auto& [name, content] : over) base[name] = content;
  return base;
}

// A child's orders: which operation to run, the point to end at, and whether to pretend that the
// file system knows no exchange. Its scratch folder is its parent's.
constexpr char kOperationOrder[] = "MAPSWITCH_SWAP_OPERATION";
constexpr char kPointOrder[] = "MAPSWITCH_SWAP_END_AT";
constexpr char kRefuseOrder[] = "MAPSWITCH_SWAP_REFUSE_EXCHANGE";

class SwapJournalTest : public ::testing::Test {
 protected:
  ~SwapJournalTest() override {
    points::end_process_at(0);
    points::refuse_exchange(false);
  }

  void make_archive(const std::string& name, const Tree& files) {
    write_tree(scratch / ("source-" + name), files);
    ZipComponent zip;
    ASSERT_TRUE(zip.compress(windows(scratch / ("source-" + name)), windows(scratch / name)));
  }

  // The operations that the tests end, by name: a child process runs them too.
  void run(const std::string& operation, ZipComponent& zip) const {
    if (operation == "install") {
      zip.unpack(windows(scratch / "pack.zip"), windows(game()));
    } else if (operation == "restore") {
      zip.unpack_together({{windows(scratch / "LEVELS.zip"), windows(game() / "LEVELS")},
                           {windows(scratch / "map.zip"), windows(game())}});
    }
  }

  // Runs the operation in a child process that ends dead at the given point; true when it did
  // end there.
  bool ended_at(int point, bool refuse_exchange, const std::string& operation) const {
    test_support::ChildCase child("SwapJournalTest.OperationChild",
                                  {{test_support::kChildScratchOrder, scratch.path().string()},
                                   {kOperationOrder, operation},
                                   {kPointOrder, std::to_string(point)},
                                   {kRefuseOrder, refuse_exchange ? "1" : "0"}});
    return child.wait() == points::kEndedExitCode;
  }

  // Kills the operation at every point in turn over a fresh old game folder; after recovery the
  // folder must be old or new, and both must be seen.
  void kill_everywhere(const Tree& old_game, const Tree& new_game, const std::string& operation) {
    for (bool refuse_exchange : {false, true}) {
      SCOPED_TRACE(refuse_exchange ? "without an exchange" : "with an exchange");
      write_tree(game(), old_game);
      points::refuse_exchange(refuse_exchange);
      points::end_process_at(0);
      ZipComponent counting;
      run(operation, counting);
      int count = points::passed();
      ASSERT_EQ(tree_of(game()), new_game) << "an unpack without a kill";
      ASSERT_GT(count, 10);
      bool saw_old = false, saw_new = false;
      for (int point = 1; point <= count; ++point) {
        write_tree(game(), old_game);
        ZipComponent zip;
        ASSERT_TRUE(ended_at(point, refuse_exchange, operation)) << "point " << point;
        zip.finish_interrupted(windows(game()));  // as the next start does
        Tree after = tree_of(game());
        EXPECT_TRUE(after == old_game || after == new_game)
            << "mixed after a kill at point " << point << " of " << count;
        saw_old = saw_old || after == old_game;
        saw_new = saw_new || after == new_game;
      }
      EXPECT_TRUE(saw_old && saw_new);
    }
  }

  fs::path game() const { return scratch / "Game"; }

  test_support::ScratchFolder scratch;
};

const Tree kOldGame = {{"Map1.zip", "old map"},
                       {"LEVELS", "/"},
                       {"LEVELS/map11", "/"},
                       {"LEVELS/map11/info.txt", "old info"},
                       {"LEVELS/map11/scene.bin", "old scene"},
                       {"LEVELS/map12", "/"},
                       {"LEVELS/map12/keep.txt", "not in the pack"},
                       {"readme.txt", "old readme"}};

// The operation of a test above, run as a child process that ends dead at the point it is given.
TEST_F(SwapJournalTest, OperationChild) {
  const std::string operation = test_support::child_order(kOperationOrder);
  if (operation.empty()) GTEST_SKIP() << "runs only as a child";
  points::refuse_exchange(test_support::child_order(kRefuseOrder) == "1");
  points::end_process_at(std::stoi(test_support::child_order(kPointOrder)));
  ZipComponent zip;
  run(operation, zip);
}

TEST_F(SwapJournalTest, AnInstallKilledAnywhereLeavesAllOldOrAllNewAndNoLeftovers) {
  const Tree pack = {{"Map1.zip", "new map"},
                     {"LEVELS", "/"},
                     {"LEVELS/map11", "/"},
                     {"LEVELS/map11/info.txt", "new info"},
                     {"LEVELS/map11/scene.bin", "new scene"},
                     {"LEVELS/map11/added.txt", "new file"},
                     {"LEVELS/map13", "/"},
                     {"LEVELS/map13/deep", "/"},
                     {"LEVELS/map13/deep/new.bin", "new folder's file"}};
  make_archive("pack.zip", pack);
  kill_everywhere(kOldGame, merged(kOldGame, pack), "install");
}

TEST_F(SwapJournalTest, ARestoreKilledAnywhereLeavesAllOldOrAllNewAndNoLeftovers) {
  const Tree levels = {
      {"map11", "/"}, {"map11/info.txt", "backed-up info"}, {"map14", "/"}, {"map14/x", "x"}};
  make_archive("LEVELS.zip", levels);
  make_archive("map.zip", {{"Map1.zip", "backed-up map"}});
  Tree restored = merged(kOldGame, {{"Map1.zip", "backed-up map"},
                                    {"LEVELS/map11/info.txt", "backed-up info"},
                                    {"LEVELS/map14", "/"},
                                    {"LEVELS/map14/x", "x"}});
  kill_everywhere(kOldGame, restored, "restore");
}

// The next unpack settles what a killed one left before it starts, and completes.
TEST_F(SwapJournalTest, TheNextUnpackFinishesAKilledOneFirst) {
  make_archive("pack.zip",
               {{"Map1.zip", "new map"}, {"readme.txt", "new readme"}, {"added.txt", "added"}});
  Tree new_game = merged(
      kOldGame, {{"Map1.zip", "new map"}, {"readme.txt", "new readme"}, {"added.txt", "added"}});
  for (bool refuse_exchange : {false, true}) {
    write_tree(game(), kOldGame);
    ZipComponent zip;
    // Point 13 is the first swap: the journal's three steps, three temporary files made and
    // written, the journal's three steps again, then the swap.
    ASSERT_TRUE(ended_at(13, refuse_exchange, "install"));
    EXPECT_NE(read_host_file(game() / platform::zip::kJournalName).find("\nphase swapping\n"), std::string::npos);
    EXPECT_TRUE(zip.unpack(windows(scratch / "pack.zip"), windows(game())));
    EXPECT_EQ(tree_of(game()), new_game);
  }
}

// The journal's text keeps names with spaces, line breaks and '%' as they are.
TEST(SwapJournalFormat, NamesOfAnyBytesReadBackAsWritten) {
  platform::zip::SwapJournal journal;
  journal.phase = platform::zip::JournalPhase::Swapping;
  journal.bases = {"/games/英雄 联盟/Game"};
  journal.folders = {{0, "", false}, {0, "LEVELS/a b", true}, {1, "-", false}};
  journal.swaps = {{1, ".mapswitch-Ab12Cd", "x\ny%z\t.txt", ".mapswitch-Zz99zz", 12, 34},
                   {2, ".mapswitch-000000", "-", "", 56, 0}};
  std::optional<platform::zip::SwapJournal> read =
      platform::zip::parse_journal(format_journal(journal));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->phase, journal.phase);
  EXPECT_EQ(read->bases, journal.bases);
  ASSERT_EQ(read->folders.size(), 3u);
  EXPECT_EQ(read->folders[1].path, "LEVELS/a b");
  EXPECT_TRUE(read->folders[1].made);
  EXPECT_EQ(read->folders[2].path, "-");
  ASSERT_EQ(read->swaps.size(), 2u);
  EXPECT_EQ(read->swaps[0].target, "x\ny%z\t.txt");
  EXPECT_EQ(read->swaps[0].keep, ".mapswitch-Zz99zz");
  EXPECT_EQ(read->swaps[0].old_id, 34u);
  EXPECT_EQ(read->swaps[1].target, "-");
  EXPECT_EQ(read->swaps[1].keep, "");
  EXPECT_FALSE(platform::zip::parse_journal("mapswitch swap journal 1\nswap 9 x y - 1 2\n"));
}

}  // namespace
