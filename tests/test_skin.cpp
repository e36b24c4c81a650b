// The skin: the skin file reader, the skin library dressing FLTK, and the start-up step that
// writes the library beside the program and attaches skin 19.
#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/main_window.h"
#include "app/payloads.h"
#include "app/skin.h"
#include "platform/files/files.h"
#include "platform/skin/skin.h"
#include "platform/skin/skin_format.h"
#include "platform/ui/runtime.h"
#include "tests/support/build_folder.h"
#include "tests/support/main_window_fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::skin::parse_skin;
using platform::skin::Role;
using test_support::MainWindowTest;
using test_support::read_host_file;
using test_support::write_host_file;

// Test byte strings and embedded payloads go through the same reader.
std::optional<platform::skin::SkinTheme> parse(const std::string& bytes) {
  return parse_skin(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Little-endian 16 bits: le16(300) is "\x2c\x01". Values above 65535 lose their high bits.
std::string le16(unsigned value) { return {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)}; }

// A record is a tag byte, its payload length as le16, then the payload, so record(2, "gtk+") is 1
// + 2 + 4 = 7 bytes.
std::string record(int tag, const std::string& payload) {
  return std::string(1, static_cast<char>(tag)) + le16(payload.size()) + payload;
}

// A skin file of the given records, with a header counting them.
std::string skin_of(const std::vector<std::string>& records, int version = 1) {
  // Eight header bytes: the ".SHE" magic, the version, a zero byte the parser insists on
  // ("reserved byte set" is refused) and the record count as le16.
  std::string file = ".SHE" + std::string(1, static_cast<char>(version)) + std::string(1, '\0') +
                     le16(records.size());
  for (const auto& r : records) file += r;
  return file;
}

const std::string kScheme = record(2, "gtk+");
// Palette entries are four bytes each, and the next test reads these two as the Window and Text
// colours; a three-byte entry is refused.
const std::string kPalette = record(3, std::string("\x00\x10\x20\x30\x01\xf0\xf0\xf0", 8));
// The four bytes are varied one at a time in the refused cases: button style 3, radius 13, window
// style 2 and frame style 3 are each out of range.
const std::string kShapes = record(4, std::string("\x02\x05\x01\x02", 4));
// A flags byte comes before the face; flags 1 gives a bold theme and flags 2 is refused.
const std::string kFont = record(5, std::string("\x00", 1) + "WenQuanYi Micro Hei");

TEST(SkinFormat, EveryEmbeddedSkinIsReadWithItsOwnLook) {
  std::set<std::string> names;
  std::set<std::vector<int>> palettes;
  // Each palette is flattened to 0xRRGGBB values with -1 for an unset role, so unset roles count
  // when palettes are compared for being distinct.
  for (int number = 1; number <= payloads::kSkinCount; ++number) {
    SCOPED_TRACE(number);
    auto theme = parse(std::string(payloads::SkinTable[number - 1]));
    ASSERT_TRUE(theme);
    EXPECT_TRUE(payloads::SkinTable[number - 1].starts_with(".SHE"));
    EXPECT_FALSE(theme->name.empty());
    EXPECT_EQ(theme->font_face.rfind("WenQuanYi Micro Hei", 0), 0u) << "a face with Chinese glyphs";
    names.insert(theme->name);
    std::vector<int> palette;
    for (const auto& colour : theme->colours) {
      palette.push_back(colour ? colour->r << 16 | colour->g << 8 | colour->b : -1);
    }
    palettes.insert(palette);
  }
  EXPECT_EQ(names.size(), 33u);
  EXPECT_EQ(palettes.size(), 33u) << "two skins share one palette";
}

TEST(SkinFormat, RecordsAreReadIntoTheTheme) {
  auto theme = parse(skin_of({record(1, "鎏金夜"), kScheme, kPalette, kShapes,
                              record(5, std::string("\x01", 1) + "WenQuanYi Micro Hei")}));
  ASSERT_TRUE(theme);
  EXPECT_EQ(theme->scheme, "gtk+");
  EXPECT_EQ(theme->colour(Role::Window), (platform::skin::Rgb{0x10, 0x20, 0x30}));
  EXPECT_EQ(theme->colour(Role::Text), (platform::skin::Rgb{0xf0, 0xf0, 0xf0}));
  // Accent is unset because the palette record names only two roles.
  EXPECT_FALSE(theme->colour(Role::Accent));
  EXPECT_EQ(theme->buttons, platform::skin::ButtonStyle::Gradient);
  EXPECT_EQ(theme->radius, 5);
  EXPECT_EQ(theme->window, platform::skin::WindowStyle::Gradient);
  EXPECT_EQ(theme->frames, platform::skin::FrameStyle::Card);
  EXPECT_EQ(theme->font_face, "WenQuanYi Micro Hei");
  EXPECT_TRUE(theme->bold);
  // An empty skin is well formed: it keeps the program's look.
  EXPECT_TRUE(parse(skin_of({})));
  // Records and colour roles of later versions are passed over.
  auto later = parse(skin_of({record(77, "anything"), record(3, std::string("\x63\x01\x02\x03", 4))}));
  ASSERT_TRUE(later);
  // The palette entry's role byte 0x63 matches no known role, so Window stays unset and does not
  // take that colour.
  EXPECT_FALSE(later->colour(Role::Window));
}

TEST(SkinFormat, BrokenFilesAreRefusedAsAWhole) {
  std::string good = skin_of({kScheme, kPalette, kShapes, kFont});
  std::string miscounted = good;
  // Byte 6 is the low byte of the record count: 5 against the four records present.
  miscounted[6] = 5;
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Case "record header cut short": skin_of({kScheme}) is 8 + 7 = 15 bytes, and 10 keeps the
  // header plus two of the record's three header bytes. Case "larger than 64 KiB": 8 + 3 + 65530 =
  // 65541 bytes, just past 65536. A repeated record is refused even when it is valid on its own.
  const Case cases[] = {
      {"empty", ""},
      {"header cut short", good.substr(0, 7)},
      {"other magic", ".SHF" + good.substr(4)},
      {"lower-case magic", ".she" + good.substr(4)},
      {"version 2", skin_of({kScheme}, 2)},
      {"reserved byte set", good.substr(0, 5) + "\x01" + good.substr(6)},
      {"more records counted than present", miscounted},
      {"bytes after the last record", good + "x"},
      {"record length past the end", good.substr(0, good.size() - 1)},
      {"record header cut short", skin_of({kScheme}) .substr(0, 10)},
      {"the same record twice", skin_of({kScheme, kScheme})},
      {"unknown scheme", skin_of({record(2, "motif")})},
      {"scheme with a zero byte", skin_of({record(2, std::string("gtk+\0", 5))})},
      {"palette entry cut short", skin_of({record(3, std::string("\x00\x01\x02", 3))})},
      {"empty palette", skin_of({record(3, "")})},
      {"shapes of three bytes", skin_of({record(4, std::string("\x02\x05\x01", 3))})},
      {"button style 3", skin_of({record(4, std::string("\x03\x05\x01\x02", 4))})},
      {"radius 13", skin_of({record(4, std::string("\x02\x0d\x01\x02", 4))})},
      {"window style 2", skin_of({record(4, std::string("\x02\x05\x02\x02", 4))})},
      {"frame style 3", skin_of({record(4, std::string("\x02\x05\x01\x03", 4))})},
      {"font without a face", skin_of({record(5, std::string("\x00", 1))})},
      {"font face starting blank", skin_of({record(5, std::string("\x00 WenQuanYi", 11))})},
      {"font face with a control byte", skin_of({record(5, std::string("\x00Wen\nQuan", 9))})},
      {"font face not ASCII", skin_of({record(5, std::string("\x00", 1) + "文泉驿")})},
      {"font flags 2", skin_of({record(5, std::string("\x02", 1) + "WenQuanYi Micro Hei")})},
      {"font face too long", skin_of({record(5, std::string("\x00", 1) + std::string(64, 'a'))})},
      {"empty name", skin_of({record(1, "")})},
      {"name with a zero byte", skin_of({record(1, std::string("a\0b", 3))})},
      {"larger than 64 KiB", skin_of({record(77, std::string(65530, 'x'))})},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(parse(c.bytes)) << c.what;
  }
  // A null buffer is refused even with a nonzero length.
  EXPECT_FALSE(parse_skin(nullptr, 100));
}

TEST(SkinFormat, EveryTruncationOfEverySkinIsRefused) {
  for (int number = 1; number <= payloads::kSkinCount; ++number) {
    std::string skin(payloads::SkinTable[number - 1]);
    // Every prefix, from 0 bytes to one short of the whole, must fail. The header's record count
    // makes even a cut between two records fail.
    for (std::size_t length = 0; length < skin.size(); ++length) {
      EXPECT_FALSE(parse(skin.substr(0, length))) << "skin " << number << " cut at " << length;
    }
  }
}

// The skin library itself, loaded once from a scratch run directory: what it does to FLTK's
// global look. (No display is needed to change colours, box types and fonts.)
class SkinLibrary : public ::testing::Test {
 protected:
  // ExtractSkinLibrary writes into the run directory, so the override points it at the scratch
  // folder for that call only. path_ keeps the Windows form of the path that attach_skin takes.
  static void SetUpTestSuite() {
    folder_ = new test_support::ScratchFolder;
    platform::files::override_run_directory(folder_->path().string());
    ExtractSkinLibrary();
    platform::files::override_run_directory("");
    path_ = platform::files::windows_path((folder_->path() / "SkinH_EL.dll").string());
  }
  static void TearDownTestSuite() {
    delete folder_;  // the library stays mapped; its file may go
  }

  // What the windows look like: the colours and box types a skin changes.
  struct Look {
    // The four global colours a skin may change.
    std::vector<Fl_Color> colours;
    // Box types are compared by their drawing function pointers, so a changed box drawing shows
    // even when the colours stay the same.
    std::vector<void*> boxes;
    std::string font;
    bool operator==(const Look&) const = default;
  };
  static Look look() {
    Look now;
    for (Fl_Color c : {FL_BACKGROUND_COLOR, FL_FOREGROUND_COLOR, FL_BACKGROUND2_COLOR,
                       FL_SELECTION_COLOR}) {
      now.colours.push_back(Fl::get_color(c));
    }
    for (Fl_Boxtype b : {FL_UP_BOX, FL_DOWN_BOX, FL_THIN_DOWN_BOX, FL_FLAT_BOX, FL_ENGRAVED_FRAME}) {
      now.boxes.push_back(reinterpret_cast<void*>(Fl::get_boxtype(b)));
    }
    // A null font name becomes "", since a std::string cannot be built from null.
    now.font = Fl::get_font(FL_HELVETICA) ? Fl::get_font(FL_HELVETICA) : "";
    return now;
  }
  static void attach(const std::string& skin) {
    // A failed ASSERT here returns only from this helper; the calling test goes on.
    ASSERT_EQ(platform::skin::attach_skin(path_, skin), platform::skin::AttachResult::Attached);
  }

  static test_support::ScratchFolder* folder_;
  static std::string path_;
};
test_support::ScratchFolder* SkinLibrary::folder_ = nullptr;
std::string SkinLibrary::path_;

TEST_F(SkinLibrary, EverySkinDressesTheWindowsAndNoSkinGivesTheirOwnLookBack) {
  // Attaching "" first fixes the undressed look as the baseline, whatever an earlier test left
  // behind.
  attach("");
  Look own = look();
  for (int number = 1; number <= payloads::kSkinCount; ++number) {
    SCOPED_TRACE(number);
    std::string skin(payloads::SkinTable[number - 1]);
    attach(skin);
    auto theme = parse(skin);
    ASSERT_TRUE(theme);
    unsigned char r, g, b;
    Fl::get_color(FL_BACKGROUND_COLOR, r, g, b);
    // Only the roles the skin sets are compared with FLTK's colours.
    if (auto window = theme->colour(Role::Window)) {
      EXPECT_EQ((platform::skin::Rgb{r, g, b}), *window);
    }
    Fl::get_color(FL_FOREGROUND_COLOR, r, g, b);
    if (auto text = theme->colour(Role::Text)) {
      EXPECT_EQ((platform::skin::Rgb{r, g, b}), *text);
    }
    // Every skin must change at least one colour, box type or font.
    EXPECT_NE(look(), own);
  }
  attach("");
  EXPECT_EQ(look(), own);
}

TEST_F(SkinLibrary, BrokenAndFuzzedSkinsNeverCrashAndBrokenOnesLeaveTheOwnLook) {
  attach("");
  Look own = look();
  std::string skin19(payloads::SkinTable[18]);
  // Each cut, every seventh length, is attached right after the full skin, so a refused skin must
  // restore the own look instead of keeping the one before it.
  for (std::size_t length = 0; length < skin19.size(); length += 7) {
    attach(skin19);
    attach(skin19.substr(0, length));
    EXPECT_EQ(look(), own) << "cut at " << length;
  }
  // Random bytes changed, inserted and removed: whatever comes of it, the library survives and
  // either dresses the windows or leaves them as they were.
  std::mt19937 random(19);
  // The fixed seed repeats the same 3000 rounds on every run. Each round makes one to four edits:
  // a byte overwritten, inserted or erased at a random place.
  for (int round = 0; round < 3000; ++round) {
    std::string fuzzed = skin19;
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      std::size_t at = random() % fuzzed.size();
      switch (random() % 3) {
        case 0: fuzzed[at] = static_cast<char>(random()); break;
        case 1: fuzzed.insert(at, 1, static_cast<char>(random())); break;
        default: fuzzed.erase(at, 1); break;
      }
    }
    attach(fuzzed);
    // Only skins the parser refuses must leave the own look; a fuzzed skin that still parses may
    // dress the windows. attach("") resets the look before the next round.
    if (!parse(fuzzed)) {
      EXPECT_EQ(look(), own) << "round " << round;
    }
    attach("");
  }
}

// Where the file system keeps extended attributes, the raw user.DOSATTRIB value Wine reads.
std::optional<std::string> dos_attributes(const fs::path& file) {
  char value[32] = {};
  // getxattr gives the value's length, or -1 when the attribute is absent or unsupported; 32 bytes
  // hold the short value compared.
  ssize_t length = ::getxattr(file.c_str(), "user.DOSATTRIB", value, sizeof value);
  if (length < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(length));
}

bool file_system_keeps_attributes(const fs::path& folder) {
  fs::path probe = folder / "xattr-probe";
  write_host_file(probe, "");
  // Setting a user attribute on a throwaway file tells whether the hidden flag can be checked on
  // this file system at all.
  bool kept = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return kept;
}

class SkinStartUp : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    prefix_.set_launcher_path("C:\\LOL\\TCLS\\Client.exe");
  }
  fs::path library() const { return prefix_.run_directory() / "SkinH_EL.dll"; }
  // A start that went all the way: the official map is shown and nothing ended the program.
  void expect_started() {
    // An ended program or any message box means the start did not go all the way.
    EXPECT_FALSE(platform::ui::program_ended());
    EXPECT_TRUE(platform::ui::recorded_message_boxes().empty());
    EXPECT_EQ(main_window().control("标签6").caption(), "官方地图");
  }
  void restart() {
    platform::ui::reset_model_runtime();
    StartProgram();
  }
  // The fatal end: the message naming the library and its function, -1, and the globals left
  // alone (the shutdown routine would have cleared them).
  void expect_fatal_end() {
    // SelectedArchiveName is set to a sentinel before the start, and it survives only because no
    // shutdown runs. An empty status-bar part and a missing map pack folder show that nothing
    // after the skin step ran.
    ASSERT_EQ(platform::ui::recorded_message_boxes().size(), 1u);
    const auto& box = platform::ui::recorded_message_boxes()[0];
    EXPECT_NE(box.text.find("SkinH_EL.dll"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("SkinH_AttachRes"), std::string::npos) << box.text;
    EXPECT_TRUE(platform::ui::program_ended());
    EXPECT_EQ(platform::ui::recorded_exit_code(), -1);
    EXPECT_EQ(SelectedArchiveName, "kept by the missing shutdown");
    EXPECT_EQ(main_window().control("状态条1").part(1), "") << "start-up went on";
    EXPECT_FALSE(fs::exists(prefix_.map_pack_folder())) << "start-up went on";
  }
};

TEST_F(SkinStartUp, FirstStartWritesTheHiddenLibraryByteForByte) {
  StartProgram();
  expect_started();
  ASSERT_TRUE(fs::is_regular_file(library()));
  std::string written = read_host_file(library());
  EXPECT_EQ(written, std::string(payloads::kSkinLibrary));
  // The embedded image is the library the build made.
  EXPECT_EQ(written, read_host_file(test_support::build_folder() / "skin" / "SkinH_EL.dll"));
  // Neither group nor others may write the library.
  EXPECT_EQ((fs::status(library()).permissions() & (fs::perms::group_write | fs::perms::others_write)),
            fs::perms::none);
  if (!file_system_keeps_attributes(prefix_.run_directory())) {
    GTEST_SKIP() << "this file system keeps no extended attributes";
  }
  // "0x2" is the hidden flag alone, so the file is hidden, not read-only and not archive, as the
  // attributes read back below confirm.
  EXPECT_EQ(dos_attributes(library()), "0x2");
  auto attributes = platform::files::attributes(
      platform::files::windows_path(library().string()));
  EXPECT_TRUE(attributes.hidden);
  EXPECT_FALSE(attributes.read_only);
  EXPECT_FALSE(attributes.archive);
}

TEST_F(SkinStartUp, LaterStartsLeaveThePresentLibraryAloneAndWriteItAgainWhenDeleted) {
  StartProgram();
  // An old time stamp shows any rewrite, however fast the machine.
  auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  fs::last_write_time(library(), old_time);
  // An unchanged inode shows the file was not replaced by a new one; the unchanged time stamp
  // shows it was not written in place.
  struct stat before {};
  ::stat(library().c_str(), &before);

  restart();
  expect_started();
  struct stat after {};
  ::stat(library().c_str(), &after);
  EXPECT_EQ(fs::last_write_time(library()), old_time);
  EXPECT_EQ(after.st_ino, before.st_ino);

  fs::remove(library());
  restart();
  expect_started();
  EXPECT_EQ(read_host_file(library()), std::string(payloads::kSkinLibrary));
  // After the deletion the library is written again, with a fresh time stamp.
  EXPECT_NE(fs::last_write_time(library()), old_time);
}

TEST_F(SkinStartUp, AnExistingLibraryIsUsedWhateverItsContents) {
  // Another build of the library: the same image with bytes after it still loads.
  std::string other = std::string(payloads::kSkinLibrary) + std::string(4096, '\x5a');
  write_host_file(library(), other);
  StartProgram();
  expect_started();
  // The present file is neither replaced nor trimmed back to the embedded image.
  EXPECT_EQ(read_host_file(library()), other);
}

// The path of a shared library this test has loaded: a real library without SkinH_AttachRes.
std::string loaded_library(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  // Each maps line ends in the path of the mapped file, which starts at the first '/'. The first
  // line whose path holds name is returned, and "" when none does.
  while (std::getline(maps, line)) {
    auto slash = line.find('/');
    if (slash != std::string::npos && line.find(name, slash) != std::string::npos) {
      return line.substr(slash);
    }
  }
  return "";
}

TEST_F(SkinStartUp, AForeignFileUnderTheLibrarysNameEndsTheProgramWithMinusOne) {
  // The libz.so mapped into this test process is a real shared library without the attach
  // function.
  std::string zlib = loaded_library("libz.so");
  ASSERT_FALSE(zlib.empty());
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a text file", "this is no library\n"},
      {"an empty file", ""},
      // The loader would map it and fault on the missing pages.
      {"a cut library", std::string(payloads::kSkinLibrary.substr(0, 4096))},
      {"a library cut in its code",
       std::string(payloads::kSkinLibrary.substr(0, payloads::kSkinLibrary.size() / 2))},
      {"a library cut after its code",
       std::string(payloads::kSkinLibrary.substr(0, payloads::kSkinLibrary.size() - 100))},
      {"a library without SkinH_AttachRes", read_host_file(zlib)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts from a fresh runtime and with no map pack folder, so expect_fatal_end can
    // tell whether start-up went past the skin step.
    platform::ui::reset_model_runtime();
    fs::remove_all(prefix_.map_pack_folder());
    write_host_file(library(), c.bytes);
    SelectedArchiveName = "kept by the missing shutdown";
    StartProgram();
    expect_fatal_end();
    // The foreign file is left exactly as it was written.
    EXPECT_EQ(read_host_file(library()), c.bytes) << "the file was replaced";
  }
  SelectedArchiveName.clear();
}

TEST_F(SkinStartUp, AReadOnlyRunDirectoryStartsWithoutTheLibraryAndEndsWithTheMessage) {
  // Write permission is removed for everyone; reading and listing remain.
  fs::permissions(prefix_.run_directory(), fs::perms::owner_read | fs::perms::owner_exec |
                                               fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec);
  auto start_and_check = [&] {
    SelectedArchiveName = "kept by the missing shutdown";
    StartProgram();
    expect_fatal_end();
    EXPECT_FALSE(fs::exists(library()));
    SelectedArchiveName.clear();
  };
  if (geteuid() != 0) {
    // Without root the missing write permission alone keeps the library from being written.
    start_and_check();
  } else {
    // Root writes into any folder: the start runs in a child that has given its privileges up.
    for (fs::path p = prefix_.run_directory(); p != p.parent_path(); p = p.parent_path()) {
      if (p == fs::temp_directory_path()) break;
      fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    }
    pid_t child = fork();
    if (child == 0) {
      constexpr uid_t kNobody = 65534;
      // setgid has to come first, because after setuid the process may no longer change its group.
      // Exit code 2 marks a failed drop and 1 a failed check.
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
      start_and_check();
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    // The child's checks count only through its exit status; the parent then confirms that no
    // library was written.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_FALSE(fs::exists(library()));
  }
  // Write permission for the owner is restored, so the folder's contents can be deleted
  // afterwards.
  fs::permissions(prefix_.run_directory(), fs::perms::owner_all, fs::perm_options::add);
}

TEST_F(SkinStartUp, ApplySkinEndsAtOnceWithoutTheShutdownRoutine) {
  write_host_file(library(), "no library");
  bool shutdown_ran = false;
  // The callback records whether the shutdown routine ran at all.
  platform::ui::register_shutdown([&] { shutdown_ran = true; });
  ApplySkin(19);
  EXPECT_TRUE(platform::ui::program_ended());
  EXPECT_EQ(platform::ui::recorded_exit_code(), -1);
  platform::ui::end_program(0);  // a later end changes nothing
  EXPECT_EQ(platform::ui::recorded_exit_code(), -1);
  EXPECT_FALSE(shutdown_ran);
}

}  // namespace
