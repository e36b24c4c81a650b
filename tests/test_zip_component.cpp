// The ZIP component against itself and against real peers (Info-ZIP, Python's zipfile).
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/zip/entry_names.h"
#include "tests/support/zip_fixture.h"

namespace {

using namespace test_support::zip;

// The archive and the unpacked copy live in folders of Chinese names, as players' game folders do.
TEST_F(ZipComponentTest, FolderRoundTripKeepsNamesBytesFoldersAndTimes) {
  // The backup folder and the restore target both have Chinese names, so the paths must reach the
  // file system intact on the way in and on the way out.
  const fs::path backups = scratch.path() / fs::path(u8"备份"), out = scratch.path() / fs::path(u8"还原/LEVELS");
  make_game_tree(scratch / "LEVELS");
  fs::create_directories(backups);
  ASSERT_TRUE(zip.compress(windows(scratch / "LEVELS"), windows(backups / "LEVELS.zip")));
  EXPECT_EQ(zip.failure(), Failure::None);
  ASSERT_TRUE(zip.unpack(windows(backups / "LEVELS.zip"), windows(out)));
  // tree_of gives a map from names to contents, so the round trip must rebuild the same relative
  // names, folders and bytes, with nothing added or lost.
  EXPECT_EQ(tree_of(out), tree_of(scratch / "LEVELS"));
  // A file three levels deep and an empty file must both come back with the same stored time,
  // 1557126490, so times are kept for nested and zero-length entries alike.
  EXPECT_EQ(modified(out / fs::path(u8"子目录/深层/数据.bin")), 1557126490);
  EXPECT_EQ(modified(out / "empty.dat"), 1557126490);
}

TEST_F(ZipComponentTest, PeersReadOurArchivesIdentically) {
  make_game_tree(scratch / "LEVELS");
  ASSERT_TRUE(zip.compress(windows(scratch / "LEVELS"), windows(scratch / "LEVELS.zip")));
  int status = -1;
  // unzip -t tests every entry's data and CRC and exits 0 only when it finds no fault; its output
  // is thrown away because only the status counts.
  run_command("unzip -tq " + quoted(scratch / "LEVELS.zip") + " >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 0) << "unzip -t finds a fault";
  // The Python peer unpacks the same archive on its own, so a layout only our reader accepts would
  // show up as a different tree.
  peer("extract " + quoted(scratch / "LEVELS.zip") + " " + quoted(scratch / "python"), &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(tree_of(scratch / "python"), tree_of(scratch / "LEVELS"));
  // Archives and data that does not shrink are stored, the rest deflated.
  const std::map<std::string, int> methods = {{"Inner.ZIP", 0},
                                              {utf8(u8"子目录/深层/数据.bin"), 0},
                                              {utf8(u8"子目录/地形.txt"), 8},
                                              {"a.txt", 0}};
  // Only the names listed in methods have their compression method checked; every entry, listed or
  // not, must still carry the UTF-8 flag.
  for (const PeerListing& entry : peer_listing(scratch / "LEVELS.zip")) {
    // Bit 0x800 is the general-purpose flag that marks a name as UTF-8 in the ZIP format, and it
    // is expected even on plain ASCII names such as a.txt.
    EXPECT_TRUE(entry.flag_bits & 0x800) << entry.utf8_name;
    if (methods.count(entry.utf8_name)) {
      // Method 0 is stored and 8 is deflated, so only the text file is expected to shrink.
      EXPECT_EQ(entry.method, methods.at(entry.utf8_name)) << entry.utf8_name;
    }
  }
}

TEST_F(ZipComponentTest, InfoZipArchivesUnpackToTheirNamesAndBytes) {
  make_game_tree(scratch / "src");
  int status = -1;
  // zip runs from inside src, so the entries are relative to it with no src/ prefix, just as our
  // own archives name them.
  run_command("cd " + quoted(scratch / "src") + " && zip -qr ../peer.zip .", &status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(zip.unpack(windows(scratch / "peer.zip"), windows(scratch / "out")));
  EXPECT_EQ(tree_of(scratch / "out"), tree_of(scratch / "src"));
}

TEST_F(ZipComponentTest, NamesAreReadByTheirFlagAsUtf8OrCodePage936) {
  std::string name = utf8(u8"英雄联盟/地图.txt");
  // The five entries cover every mix of name bytes and marks: GBK with no flag, UTF-8 with the
  // flag, plain ASCII, and GBK or UTF-8 bytes from an archive made on Unix with no flag.
  make_peer_archive(scratch / "mixed.zip", {{gbk(u8"英雄联盟/地图.txt"), NameMark::None, "gbk"},
                                            {utf8(u8"峡谷.txt"), NameMark::Utf8Flag, "utf8"},
                                            {"plain.txt", NameMark::None, "ascii"},
                                            {gbk(u8"纹理.dds"), NameMark::MadeOnUnix, "unix gbk"},
                                            {utf8(u8"场景.bin"), NameMark::MadeOnUnix, "unix utf8"}});
  ASSERT_TRUE(zip.unpack(windows(scratch / "mixed.zip"), windows(scratch / "out")));
  // name was built as UTF-8 at the start because host file names are UTF-8, while the entry itself
  // stored the GBK bytes.
  EXPECT_EQ(read_host_file(scratch / "out" / name), "gbk");
  EXPECT_EQ(read_host_file(scratch / "out" / utf8(u8"峡谷.txt")), "utf8");
  EXPECT_EQ(read_host_file(scratch / "out/plain.txt"), "ascii");
  EXPECT_EQ(read_host_file(scratch / "out" / utf8(u8"纹理.dds")), "unix gbk");
  EXPECT_EQ(read_host_file(scratch / "out" / utf8(u8"场景.bin")), "unix utf8");
  // Progress events carry names in GBK whatever the archive stored, so the UTF-8-flagged second
  // entry also shows up as GBK bytes.
  EXPECT_EQ(events[0].name, gbk(u8"英雄联盟/地图.txt"));
  EXPECT_EQ(events[1].name, gbk(u8"峡谷.txt"));
}

TEST(EntryNames, HostileNamesAreToldFromHarmlessOnes) {
  struct Case {
    const char* name;
    bool stays_inside;
  };
  // A name escapes only through a whole ".." part, a leading slash or backslash, or a drive
  // prefix, so "a..b", "..foo/x" and "./x" stay inside, while backslashes count as separators in
  // "a\\..\\..\\evil".
  const Case cases[] = {
      {"a.txt", true},          {"a/b/c.txt", true},      {"a..b", true},
      {"..foo/x", true},        {"dir/", true},           {"./x", true},
      {"../evil", false},       {"a/../../evil", false},  {"a\\..\\..\\evil", false},
      {"..", false},            {"../d/", false},         {"/abs", false},
      {"\\abs", false},         {"C:/x", false},          {"c:evil", false},
  };
  // Each failing case prints its name, so one wrong verdict does not hide the others.
  for (const Case& c : cases) EXPECT_EQ(platform::zip::stays_inside(c.name), c.stays_inside) << c.name;
}

TEST_F(ZipComponentTest, AnArchiveWithAHostileNameIsRefusedWhole) {
  // The list mixes climbing out with slashes, with backslashes and through a folder entry, and
  // absolute Unix and drive-letter paths.
  const std::string hostile[] = {"../evil.txt", "sub/../../evil.txt", "/tmp/evil.txt", "C:/evil.txt",
                                 "..\\evil.txt", "../evil/"};
  for (const std::string& name : hostile) {
    fs::path archive = scratch / "hostile.zip";
    // A harmless first.txt comes before the hostile name, so the refusal has to happen before the
    // first entry is written, not when the bad entry is reached.
    make_peer_archive(archive, {{"first.txt", NameMark::None, "first"}, {name, NameMark::None, "evil"}});
    // events is cleared each round so that the check that no progress events fire applies only to
    // this archive.
    events.clear();
    EXPECT_FALSE(zip.unpack(windows(archive), windows(scratch / "game/target"))) << name;
    EXPECT_EQ(zip.failure(), Failure::HostileName) << name;
    // failed_entry_name reports the name exactly as the archive stored it, not a cleaned-up form.
    EXPECT_EQ(zip.failed_entry_name(), name);
    // Not even the target's parent folder may be created when the archive is refused.
    EXPECT_FALSE(fs::exists(scratch / "game")) << "nothing may be written: " << name;
    EXPECT_TRUE(events.empty());
  }
}

// A pack is installed whole or not at all: one damaged entry in the middle leaves the game folder
// exactly as it was, new sub-folders and temporary files included.
TEST_F(ZipComponentTest, ADamagedEntryInstallsNothingAndLeavesNoTrace) {
  fs::path archive = scratch / "pack.zip";
  // Two of the entries go into new/, a folder the game does not have yet, so the rollback must
  // also remove folders it made.
  make_peer_archive(archive, {{"good.txt", NameMark::None, "new good"},
                              {"new/first.txt", NameMark::None, "new first"},
                              {"bad.txt", NameMark::None, "new bad"},
                              {"new/last.txt", NameMark::None, "new last"}});
  // The peer corrupts entry 2, which counts from 0 and so is bad.txt, the third of the four.
  peer("corrupt " + quoted(archive) + " 2");
  write_host_file(scratch / "game/good.txt", "old good");
  write_host_file(scratch / "game/bad.txt", "old bad");
  // The snapshot is taken after the old files are written, so the check below covers both their
  // contents and the folder's list of names.
  std::map<std::string, std::string> before = tree_of(scratch / "game");
  EXPECT_FALSE(zip.unpack(windows(archive), windows(scratch / "game")));
  EXPECT_EQ(zip.failure(), Failure::DamagedEntry);
  EXPECT_EQ(zip.failed_entry_name(), "bad.txt");
  // good.txt comes before the damaged entry and must still read "old good", and new/ must not
  // exist.
  EXPECT_EQ(tree_of(scratch / "game"), before);
  // Unpacking into a target that does not exist yet must not leave behind the folders made on the
  // way to it.
  EXPECT_FALSE(zip.unpack(windows(archive), windows(scratch / "fresh/game")));
  EXPECT_FALSE(fs::exists(scratch / "fresh")) << "folders made for the unpack are taken away";
}

// Names that name no file at all would have their data dropped while the unpack succeeds.
TEST_F(ZipComponentTest, EntriesNamedNothingAreRefusedAsDamaged) {
  // The third name is built with an explicit length of 7 so that its leading NUL byte stays in the
  // string; from a plain C string it would be empty.
  for (const std::string& name : {std::string(""), std::string("."), std::string("\0hidden", 7)}) {
    fs::path archive = scratch / "nameless.zip";
    make_peer_archive(archive, {{"first.txt", NameMark::None, "first"}, {name, NameMark::None, "data"}});
    EXPECT_FALSE(zip.unpack(windows(archive), windows(scratch / "game"))) << hex(name);
    EXPECT_EQ(zip.failure(), Failure::DamagedEntry) << hex(name);
    EXPECT_FALSE(fs::exists(scratch / "game")) << hex(name);
  }
}

// 30 directory entries sharing one data stream, and an entry that declares more than any disk
// holds: both are refused before anything is written.
TEST_F(ZipComponentTest, ArchivesMadeToFillTheDiskAreRefusedBeforeWriting) {
  struct Case {
    std::string peer_command;
    Failure failure;
  };
  // Each way of filling the disk maps to its own failure: entries sharing data are
  // OverlappingEntries, and a size larger than the free space is NoSpace.
  const Case cases[] = {{"bomb", Failure::OverlappingEntries},
                        {"declare", Failure::NoSpace}};
  for (const Case& c : cases) {
    fs::path archive = scratch / (c.peer_command + ".zip");
    int status = -1;
    // bomb takes the number of directory entries, 30, and declare takes the size it writes into
    // the entry, 1152921504606846976 bytes, which is 2^60.
    peer(c.peer_command + " " + quoted(archive) + (c.peer_command == "bomb" ? " 30" : " 1152921504606846976"),
         &status);
    ASSERT_EQ(status, 0);
    events.clear();
    EXPECT_FALSE(zip.unpack(windows(archive), windows(scratch / "game"))) << c.peer_command;
    EXPECT_EQ(zip.failure(), c.failure) << c.peer_command;
    EXPECT_FALSE(fs::exists(scratch / "game")) << c.peer_command;
    // No progress events means the refusal came from reading the directory, before any entry was
    // started.
    EXPECT_TRUE(events.empty()) << c.peer_command;
  }
}

// Python writes a stream of unknown length with ZIP64 sizes in its local header; a name of 250
// bytes leaves no room in the file system's limit for a temporary name built from it.
TEST_F(ZipComponentTest, Zip64SizesAndNamesNearTheLimitUnpack) {
  int status = -1;
  // The content is handed to the peer as hex, and the peer writes map.txt with ZIP64 sizes in its
  // local header.
  peer("zip64 " + quoted(scratch / "zip64.zip") + " map.txt " + hex("zip64 content"), &status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(zip.unpack(windows(scratch / "zip64.zip"), windows(scratch / "out")));
  EXPECT_EQ(read_host_file(scratch / "out/map.txt"), "zip64 content");
  std::string long_name(250, 'n');
  make_peer_archive(scratch / "long.zip", {{long_name, NameMark::None, "long"}});
  // The 250-byte name must land under its exact name in out, next to map.txt from the first
  // archive.
  ASSERT_TRUE(zip.unpack(windows(scratch / "long.zip"), windows(scratch / "out")));
  EXPECT_EQ(read_host_file(scratch / "out" / long_name), "long");
}

TEST_F(ZipComponentTest, ProgressEventsCountEveryEntry) {
  // With n = 3, compression percents are (k+1)*100/n = 33, 66 and 100, and unpack percents are
  // k*100/n = 0, 33 and 66, followed by a separate final 100.
  for (int n : {1, 3, 7}) {
    fs::path folder = scratch / ("tree" + std::to_string(n));
    fs::path archive = scratch / ("tree" + std::to_string(n) + ".zip");
    for (int i = 0; i < n; ++i) write_host_file(folder / ("f" + std::to_string(i)), "x");
    events.clear();
    ASSERT_TRUE(zip.compress(windows(folder), windows(archive)));
    // Compressing a folder gives one event per file, named in order f0, f1 and so on.
    ASSERT_EQ(events.size(), static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(events[k].event, ProgressEvent::Compress);
      EXPECT_EQ(events[k].percent, (k + 1) * 100 / n) << "n=" << n << " k=" << k;
      EXPECT_EQ(events[k].name, "f" + std::to_string(k));
    }
    events.clear();
    ASSERT_TRUE(zip.unpack(windows(archive), windows(scratch / ("unpacked" + std::to_string(n)))));
    // Unpacking gives n + 1 events: one as each entry starts, then a final event at 100.
    ASSERT_EQ(events.size(), static_cast<std::size_t>(n + 1));
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(events[k].event, ProgressEvent::Unpack);
      EXPECT_EQ(events[k].percent, k * 100 / n) << "n=" << n << " k=" << k;
    }
    EXPECT_EQ(events[n].percent, 100);
    // After a successful unpack, current_entry_name still holds the last entry, f2 for n = 3.
    EXPECT_EQ(zip.current_entry_name(), "f" + std::to_string(n - 1));
  }
}

TEST_F(ZipComponentTest, AFileIsPackedUnderItsBareNameWithoutEvents) {
  // 70 000 random bytes go into a file that is itself named like a ZIP, and it is packed alone.
  write_host_file(scratch / "Game/Map1.zip", random_bytes(70'000, 3));
  ASSERT_TRUE(zip.compress(windows(scratch / "Game/Map1.zip"), windows(scratch / "backup.zip")));
  // Packing a single file sends no progress events, unlike packing a folder.
  EXPECT_TRUE(events.empty());
  std::vector<PeerListing> listing = peer_listing(scratch / "backup.zip");
  ASSERT_EQ(listing.size(), 1u);
  // The entry carries only the file's bare name, with no Game/ part.
  EXPECT_EQ(listing[0].utf8_name, "Map1.zip");
  ASSERT_TRUE(zip.unpack(windows(scratch / "backup.zip"), windows(scratch / "restored")));
  EXPECT_EQ(read_host_file(scratch / "restored/Map1.zip"), read_host_file(scratch / "Game/Map1.zip"));
}

TEST_F(ZipComponentTest, AnExistingArchiveIsReplaced) {
  make_peer_archive(scratch / "backup.zip", {{"old.txt", NameMark::None, "old"}});
  write_host_file(scratch / "LEVELS/new.txt", "new");
  ASSERT_TRUE(zip.compress(windows(scratch / "LEVELS"), windows(scratch / "backup.zip")));
  std::vector<PeerListing> listing = peer_listing(scratch / "backup.zip");
  // The old archive is overwritten, not added to: only new.txt is listed, and old.txt is gone.
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].utf8_name, "new.txt");
}

TEST_F(ZipComponentTest, AMissingSourceWritesNothing) {
  EXPECT_FALSE(zip.compress(windows(scratch / "no/LEVELS"), windows(scratch / "LEVELS.zip")));
  EXPECT_EQ(zip.failure(), Failure::SourceMissing);
  // A missing source folder must not leave an empty or partial archive behind.
  EXPECT_FALSE(fs::exists(scratch / "LEVELS.zip"));
  write_host_file(scratch / "LEVELS.zip", "previous");
  EXPECT_FALSE(zip.compress(windows(scratch / "no/Map1.zip"), windows(scratch / "LEVELS.zip")));
  // A missing single-file source also leaves an existing archive exactly as it was.
  EXPECT_EQ(read_host_file(scratch / "LEVELS.zip"), "previous");
}

TEST_F(ZipComponentTest, AMissingArchiveDoesNothing) {
  EXPECT_FALSE(zip.unpack(windows(scratch / "none.zip"), windows(scratch / "target")));
  EXPECT_EQ(zip.failure(), Failure::SourceMissing);
  // A missing archive fails before the target folder is created.
  EXPECT_FALSE(fs::exists(scratch / "target"));
  EXPECT_TRUE(events.empty());
}

TEST_F(ZipComponentTest, UnpackCreatesTheTargetAndReplacesReadOnlyFiles) {
  // The archive holds an explicit folder entry LEVELS/ followed by a file inside it.
  make_peer_archive(scratch / "pack.zip", {{"LEVELS/", NameMark::None, ""}, {"LEVELS/map.bin", NameMark::None, "new"}});
  // The target a/b/Game and all its missing parents are created by the unpack.
  ASSERT_TRUE(zip.unpack(windows(scratch / "pack.zip"), windows(scratch / "a/b/Game")));
  EXPECT_EQ(read_host_file(scratch / "a/b/Game/LEVELS/map.bin"), "new");
  write_host_file(scratch / "Game/LEVELS/map.bin", "old");
  // The old file has no write bit for anyone, so replacing it must not depend on opening it for
  // writing.
  fs::permissions(scratch / "Game/LEVELS/map.bin", fs::perms::owner_read | fs::perms::group_read);
  ASSERT_TRUE(zip.unpack(windows(scratch / "pack.zip"), windows(scratch / "Game")));
  EXPECT_EQ(read_host_file(scratch / "Game/LEVELS/map.bin"), "new");
}

// A file rewritten in place all the while it is packed would give an archive that matches
// neither its old nor its new content.
TEST_F(ZipComponentTest, AFileThatKeepsChangingWhileItIsPackedFailsTheBackup) {
  // kSize is the file's length, and every offset the writer picks stays below it.
  constexpr unsigned kSize = 24'000'000;
  write_host_file(scratch / "LEVELS/busy.bin", random_bytes(kSize, 5));
  write_host_file(scratch / "LEVELS.zip", "previous backup");
  // Both flags are atomic because the writer thread and the test thread read and set them at the
  // same time.
  std::atomic<bool> writing{false}, done{false};
  std::thread writer([&] {
    const fs::path busy = scratch / "LEVELS/busy.bin";
    // Opening with in and out together does not truncate the file, so every write changes one byte
    // of the existing content.
    std::fstream file(busy, std::ios::in | std::ios::out | std::ios::binary);
    for (unsigned i = 0; !done; ++i) {
      // i * 7919 wraps as unsigned and the remainder keeps it inside the file, so successive
      // writes land at offsets spread across it.
      file.seekp((i * 7919) % kSize);
      file.put(static_cast<char>(i)).flush();
      // File times tick in steps of milliseconds or more, so a write alone may leave the time as
      // it was; each write here moves it on for certain.
      fs::last_write_time(busy, fs::file_time_type::clock::now() + std::chrono::seconds(i + 1));
      // writing turns true only after the first byte and time change are done, so the pack below
      // always starts on a file that is already changing.
      writing = true;
    }
  });
  while (!writing) std::this_thread::yield();
  // The pack runs while the writer keeps going; done is set only after it returns, so every read
  // of busy.bin overlaps with writes.
  bool packed = zip.compress(windows(scratch / "LEVELS"), windows(scratch / "LEVELS.zip"));
  done = true;
  writer.join();
  EXPECT_FALSE(packed);
  EXPECT_EQ(zip.failure(), Failure::ReadFailed);
  EXPECT_EQ(zip.failed_entry_name(), "busy.bin");
  // The failed backup keeps the old archive's contents instead of any part of the new one.
  EXPECT_EQ(read_host_file(scratch / "LEVELS.zip"), "previous backup");
}

// Restore puts two archives back as one: when the second is damaged, the first is not applied.
TEST_F(ZipComponentTest, UnpacksTogetherHappenAllOrNone) {
  make_peer_archive(scratch / "LEVELS.zip", {{"level.txt", NameMark::None, "backed-up level"}});
  make_peer_archive(scratch / "map.zip", {{"Map1.zip", NameMark::None, "backed-up map"}});
  // Entry 0 of map.zip is corrupted, while LEVELS.zip stays sound.
  peer("corrupt " + quoted(scratch / "map.zip") + " 0");
  write_host_file(scratch / "Game/LEVELS/level.txt", "modded level");
  std::map<std::string, std::string> before = tree_of(scratch / "Game");
  // Each pair is an archive and its target; LEVELS.zip alone would succeed, but because map.zip
  // fails, its level must not be written either.
  EXPECT_FALSE(zip.unpack_together({{windows(scratch / "LEVELS.zip"), windows(scratch / "Game/LEVELS")},
                                    {windows(scratch / "map.zip"), windows(scratch / "Game")}}));
  EXPECT_EQ(zip.failure(), Failure::DamagedEntry);
  // level.txt still reads "modded level", so the first archive's result was never applied.
  EXPECT_EQ(tree_of(scratch / "Game"), before);
}

// A link inside the folder is packed neither as what it points to nor left out quietly: the
// backup stops, names it and keeps the previous archive. Linked into place, a single file is the
// caller's choice and is read.
TEST_F(ZipComponentTest, ALinkInsideTheFolderToPackFailsTheBackupByName) {
  write_host_file(scratch / "outside/secret.txt", "secret");
  write_host_file(scratch / "inside/real.txt", "real");
  struct Case {
    const char* name;
    fs::path points_to;
    bool folder;
  };
  // The cases are a file link and a folder link leading outside, a folder link back to LEVELS
  // itself, a link to a file inside, and a broken link; each is refused, wherever it points.
  const Case cases[] = {{"to_secret.txt", scratch / "outside/secret.txt", false},
                        {"to_outside", scratch / "outside", true},
                        {"loop", scratch / "LEVELS", true},
                        {"alias.txt", scratch / "inside/real.txt", false},
                        {"broken.txt", scratch / "nowhere", false}};
  for (const Case& c : cases) {
    // Each case starts from a fresh LEVELS folder and a fresh previous archive, so one case's link
    // cannot affect the next.
    fs::remove_all(scratch / "LEVELS");
    write_host_file(scratch / "LEVELS/real.txt", "real");
    write_host_file(scratch / "LEVELS.zip", "previous backup");
    fs::path link = scratch / "LEVELS/sub" / c.name;
    fs::create_directories(link.parent_path());
    // Folder and file links are made with separate calls because some systems, Windows among them,
    // tell the two kinds apart.
    c.folder ? fs::create_directory_symlink(c.points_to, link) : fs::create_symlink(c.points_to, link);
    EXPECT_FALSE(zip.compress(windows(scratch / "LEVELS"), windows(scratch / "LEVELS.zip"))) << c.name;
    EXPECT_EQ(zip.failure(), Failure::LinkInSource) << c.name;
    // The failed name is relative to the source folder and uses forward slashes, as entry names
    // do.
    EXPECT_EQ(zip.failed_entry_name(), std::string("sub/") + c.name);
    EXPECT_EQ(read_host_file(scratch / "LEVELS.zip"), "previous backup") << c.name;
  }
  // When the link is the source itself, its target is packed under the link's name, Map1.zip.
  fs::create_symlink(scratch / "inside/real.txt", scratch / "Map1.zip");
  ASSERT_TRUE(zip.compress(windows(scratch / "Map1.zip"), windows(scratch / "map.zip")));
  ASSERT_TRUE(zip.unpack(windows(scratch / "map.zip"), windows(scratch / "out")));
  EXPECT_EQ(read_host_file(scratch / "out/Map1.zip"), "real");
}

// A folder inside the target that is a link to somewhere else: nothing is written through it,
// nothing anywhere, and the archive is refused whole before its first entry.
TEST_F(ZipComponentTest, AFolderLinkInsideTheTargetRefusesTheWholeArchive) {
  struct Case {
    const char* link;     // below Game, to outside/
    const char* entry;    // the entry that would go through it
  };
  const Case cases[] = {{"LEVELS", "LEVELS/map11/info.txt"},
                        {"LEVELS/map11", "LEVELS/map11/info.txt"},
                        {"LEVELS/map11", "LEVELS/map11/new/deep.txt"},
                        {"LEVELS/map11", "LEVELS/map11/"}};
  for (const Case& c : cases) {
    // Each case gets its own scratch folder, so the links from earlier cases do not remain in the
    // target.
    test_support::ScratchFolder area;
    write_host_file(area / "outside/info.txt", "outside, untouched");
    write_host_file(area / "Game/Map1.zip", "old map");
    // Only the link's parent is made as a real folder: for LEVELS/map11, Game/LEVELS is real and
    // map11 is the link.
    fs::create_directories((area / "Game" / c.link).parent_path());
    fs::create_directory_symlink(area / "outside", area / "Game" / c.link);
    fs::path archive = area / "pack.zip";
    // Map1.zip comes first and passes through no link, yet it must keep "old map", so the whole
    // archive is checked before anything is written.
    make_peer_archive(archive, {{"Map1.zip", NameMark::None, "new map"}, {c.entry, NameMark::None, "new"}});
    std::map<std::string, std::string> outside = tree_of(area / "outside");
    events.clear();
    EXPECT_FALSE(zip.unpack(windows(archive), windows(area / "Game"))) << c.link << " " << c.entry;
    EXPECT_EQ(zip.failure(), Failure::LinkInTarget) << c.entry;
    EXPECT_EQ(zip.failed_entry_name(), c.entry);
    // Nothing may appear under outside, not even the new/ folder from the third case.
    EXPECT_EQ(tree_of(area / "outside"), outside) << c.entry;
    EXPECT_EQ(read_host_file(area / "Game/Map1.zip"), "old map") << c.entry;
    EXPECT_TRUE(events.empty()) << c.entry;
  }
}

// Restore reaches Game\LEVELS from Game without following a link either, also when only the
// backup of LEVELS is there.
TEST_F(ZipComponentTest, ARestoreThroughALinkedLevelsFolderIsRefused) {
  write_host_file(scratch / "outside/level.txt", "outside, untouched");
  write_host_file(scratch / "Game/Map1.zip", "modded map");
  fs::create_directory_symlink(scratch / "outside", scratch / "Game/LEVELS");
  make_peer_archive(scratch / "LEVELS.zip", {{"level.txt", NameMark::None, "backed-up level"}});
  // With missing.zip as the second archive the map backup does not exist, and the link under Game
  // must still be the failure that is reported.
  for (const char* map_backup : {"map.zip", "missing.zip"}) {
    // map.zip is rebuilt on each pass so that the first case always has a sound map archive.
    make_peer_archive(scratch / "map.zip", {{"Map1.zip", NameMark::None, "backed-up map"}});
    EXPECT_FALSE(zip.unpack_together({{windows(scratch / "LEVELS.zip"), windows(scratch / "Game/LEVELS")},
                                      {windows(scratch / map_backup), windows(scratch / "Game")}}));
    EXPECT_EQ(zip.failure(), Failure::LinkInTarget) << map_backup;
    EXPECT_EQ(read_host_file(scratch / "outside/level.txt"), "outside, untouched") << map_backup;
    // The map backup's target, Game, holds no link, yet Map1.zip stays modded because the restore
    // is refused as a whole.
    EXPECT_EQ(read_host_file(scratch / "Game/Map1.zip"), "modded map") << map_backup;
  }
}

// A file in the target that is a link is replaced by the entry; what it points to is not touched.
TEST_F(ZipComponentTest, AFileThatIsALinkIsReplacedNotWrittenThrough) {
  write_host_file(scratch / "outside/info.txt", "outside, untouched");
  fs::create_directories(scratch / "Game");
  fs::create_symlink(scratch / "outside/info.txt", scratch / "Game/info.txt");
  make_peer_archive(scratch / "pack.zip", {{"info.txt", NameMark::None, "new"}});
  ASSERT_TRUE(zip.unpack(windows(scratch / "pack.zip"), windows(scratch / "Game")));
  // The link itself is gone and a regular file stands in its place.
  EXPECT_FALSE(fs::is_symlink(scratch / "Game/info.txt"));
  EXPECT_EQ(read_host_file(scratch / "Game/info.txt"), "new");
  EXPECT_EQ(read_host_file(scratch / "outside/info.txt"), "outside, untouched");
  // Game ends up holding exactly one file, info.txt.
  EXPECT_EQ(tree_of(scratch / "Game").size(), 1u) << "the link is gone, with no temporary file";
}

// A file and a folder of one name cannot both be unpacked: the archive is damaged, whichever
// comes first, also across the two archives of a restore.
TEST_F(ZipComponentTest, AFileAndAFolderOfOneNameAreRefusedAsDamaged) {
  // The cases cover a file followed by a folder of the same name, a folder followed by a file, a
  // file followed by an entry beneath it, and a folder entry followed by a file of the same name.
  const std::vector<std::vector<std::string>> cases = {
      {"d/e", "d/e/sub/"}, {"d/e/sub/", "d/e"}, {"d/e", "d/e/f.txt"}, {"d/e/", "d/e"}};
  for (const std::vector<std::string>& names : cases) {
    fs::path archive = scratch / "clash.zip";
    std::vector<PeerEntry> entries;
    // Names ending in a slash become folder entries with no data; every other entry gets one byte.
    for (const std::string& name : names) entries.push_back({name, NameMark::None, name.back() == '/' ? "" : "x"});
    make_peer_archive(archive, entries);
    write_host_file(scratch / "game/keep.txt", "old");
    std::map<std::string, std::string> before = tree_of(scratch / "game");
    EXPECT_FALSE(zip.unpack(windows(archive), windows(scratch / "game"))) << names[0] << " " << names[1];
    EXPECT_EQ(zip.failure(), Failure::DamagedEntry) << names[0] << " " << names[1];
    EXPECT_EQ(tree_of(scratch / "game"), before) << names[0] << " " << names[1];
  }
  make_peer_archive(scratch / "LEVELS.zip", {{"x/", NameMark::None, ""}});
  // LEVELS.zip would make game/LEVELS/x a folder while map.zip would make it a file, so the clash
  // spans the two archives.
  make_peer_archive(scratch / "map.zip", {{"LEVELS/x", NameMark::None, "file"}});
  EXPECT_FALSE(zip.unpack_together({{windows(scratch / "LEVELS.zip"), windows(scratch / "game/LEVELS")},
                                    {windows(scratch / "map.zip"), windows(scratch / "game")}}));
  EXPECT_EQ(zip.failure(), Failure::DamagedEntry);
  // Even game/LEVELS, which the first archive needs as its target, is not created.
  EXPECT_FALSE(fs::exists(scratch / "game/LEVELS"));
}

// More folders than the unpack keeps open at once, over a copy of themselves: every file is
// replaced in its own folder, and nothing of ours is left.
TEST_F(ZipComponentTest, APackWithHundredsOfFoldersReplacesEveryFile) {
  // The 300 folders are spread over seven parents by i % 7; for example, i = 10 gives
  // f3/g10/data.txt, and each g folder holds one file.
  for (int i = 0; i < 300; ++i) {
    std::string folder = "f" + std::to_string(i % 7) + "/g" + std::to_string(i) + "/";
    write_host_file(scratch / "new" / (folder + "data.txt"), "new " + std::to_string(i));
    write_host_file(scratch / "Game" / (folder + "data.txt"), "old " + std::to_string(i));
  }
  ASSERT_TRUE(zip.compress(windows(scratch / "new"), windows(scratch / "pack.zip")));
  ASSERT_TRUE(zip.unpack(windows(scratch / "pack.zip"), windows(scratch / "Game")));
  // The trees must match exactly, so every old file was replaced and no temporary file remains in
  // any folder.
  EXPECT_EQ(tree_of(scratch / "Game"), tree_of(scratch / "new"));
}

}  // namespace
