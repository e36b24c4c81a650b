// The swap phase under a kill: an unpack ended dead at each point where it changes the disk (each
// temporary file created and written, each journal write, each swap, each clean-up), then the
// next start's recovery, leaves the target all old or all new and no temporary file of ours; with
// an exchange and without one (as on vfat or ntfs-3g).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "platform/files/files.h"
#include "platform/zip/interruption_points.h"
#include "platform/zip/swap_journal.h"
#include "platform/zip/zip_component.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;
namespace points = platform::zip::interruption_points;
using platform::zip::ZipComponent;
using test_support::read_host_file;
using test_support::write_host_file;

namespace {

std::string windows(const fs::path& host) { return platform::files::windows_path(host.string()); }

using Tree = std::map<std::string, std::string>;

// Relative path -> content ("/" for a folder); every name of ours is listed as it is.
Tree tree_of(const fs::path& root) {
  Tree tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    tree[fs::relative(item.path(), root).string()] =
        item.is_directory() ? "/" : read_host_file(item.path());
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

  // Runs the operation in a child that ends dead at the given point; true when it did end there.
  static bool ended_at(int point, bool refuse_exchange, const std::function<void()>& operation) {
    pid_t child = fork();
    if (child == 0) {
      points::refuse_exchange(refuse_exchange);
      points::end_process_at(point);
      operation();
      _exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == points::kEndedExitCode;
  }

  // Kills the operation at every point in turn over a fresh old game folder; after recovery the
  // folder must be old or new, and both must be seen.
  void kill_everywhere(const Tree& old_game, const Tree& new_game,
                       const std::function<void(ZipComponent&)>& operation) {
    for (bool refuse_exchange : {false, true}) {
      SCOPED_TRACE(refuse_exchange ? "without an exchange" : "with an exchange");
      write_tree(game(), old_game);
      points::refuse_exchange(refuse_exchange);
      points::end_process_at(0);
      ZipComponent counting;
      operation(counting);
      int count = points::passed();
      ASSERT_EQ(tree_of(game()), new_game) << "an unpack without a kill";
      ASSERT_GT(count, 10);
      bool saw_old = false, saw_new = false;
      for (int point = 1; point <= count; ++point) {
        write_tree(game(), old_game);
        ZipComponent zip;
        ASSERT_TRUE(ended_at(point, refuse_exchange, [&] { operation(zip); })) << "point " << point;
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
  kill_everywhere(kOldGame, merged(kOldGame, pack), [&](ZipComponent& zip) {
    zip.unpack(windows(scratch / "pack.zip"), windows(game()));
  });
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
  kill_everywhere(kOldGame, restored, [&](ZipComponent& zip) {
    zip.unpack_together({{windows(scratch / "LEVELS.zip"), windows(game() / "LEVELS")},
                         {windows(scratch / "map.zip"), windows(game())}});
  });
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
    ASSERT_TRUE(ended_at(13, refuse_exchange,
                         [&] { zip.unpack(windows(scratch / "pack.zip"), windows(game())); }));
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
