// Private-profile files: reading with defaults, editing in place, atomic and serialised writes,
// and the format as a real INI reader (Python's configparser) sees it.
#include "platform/files/profile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/codepage/codepage.h"
#include "platform/files/files.h"
#include "platform/files/host_paths.h"
#include "tests/support/child_case.h"

namespace {

namespace fs = std::filesystem;
using platform::files::ProfileEntry;
using platform::files::read_profile_string;
using platform::files::write_profile_string;
using platform::files::write_profile_strings;

// The folder of the test whose child saver this process is.
constexpr char kSaverFolder[] = "MAPSWITCH_PROFILE_SAVER_FOLDER";

// Gives each test a fresh folder named after a random number and the test, unless the process runs
// as a child saver; then it adopts the folder its parent handed over, so both work on the same
// file.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string parent_folder = test_support::child_order(kSaverFolder);
    if (!parent_folder.empty()) {
      folder_ = platform::files::path_of_utf8(parent_folder);
    } else {
      folder_ = fs::temp_directory_path() /
                ("profile_test_" + std::to_string(std::random_device{}()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
      // Clears anything left under the same name before the folder is made.
      fs::remove_all(folder_);
      fs::create_directories(folder_);
    }
    // host_file_ is the UTF-8 host name used for direct byte checks, and path_ is the same file as
    // the profile functions see it.
    host_file_ = platform::files::utf8_of(folder_ / "a.Config");
    path_ = platform::files::windows_path(host_file_);
  }
  void TearDown() override {
    // Only the parent deletes the folder; a child doing so would remove the file the parent
    // inspects after killing it.
    if (test_support::child_order(kSaverFolder).empty()) fs::remove_all(folder_);
  }

  // Binary mode keeps the CR bytes the tests compare; a missing file yields an empty string, which
  // expect_complete accepts.
  std::string file_bytes() const {
    std::ifstream in(host_file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void set_file_bytes(std::string_view bytes) const {
    std::ofstream(host_file_, std::ios::binary) << bytes;
  }
  // Counts every entry, so any temporary file left beside the profile shows up.
  std::size_t files_in_folder() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {}));
  }

  fs::path folder_;
  std::string host_file_;
  std::string path_;  // the Windows-style GBK name the program uses
};

// A missing file, a missing section and a missing key all give the default, but a key present with
// an empty value gives "".
TEST_F(ProfileTest, ReadGivesTheDefaultWhenFileSectionOrKeyIsMissing) {
  EXPECT_EQ(read_profile_string(path_, "Task", "Size", "10240"), "10240");
  set_file_bytes("[Task]\r\nUrl=x\r\n[Info]\r\nSize=\r\n");
  EXPECT_EQ(read_profile_string(path_, "说明", "Url", "-1"), "-1");
  EXPECT_EQ(read_profile_string(path_, "Task", "Size", "10240"), "10240");
  EXPECT_EQ(read_profile_string(path_, "Info", "Size", "10240"), "") << "present but empty";
}

// Section and key names match case-insensitively and with blanks trimmed, the first matching key
// wins over "url=second", and neither the comment line nor the key before any section counts as
// Task/Url.
TEST_F(ProfileTest, ReadsMatchNamesLikeTheSystemDoes) {
  // LF-only lines, blanks around names and values, comments, a key outside any section, and
  // double-byte names whose trail bytes are ASCII letters or brackets (礎 B5 41, 礱 B5 61, 礭 B5
  // 5D).
  set_file_bytes(
      "Url=outside\n; Url=comment\n  [ task ]  \n  URL  =  http://a/b c  \nurl=second\n"
      "[礎]\nk=upper trail\n[礱]\nk=lower trail\n[礭]\n鍵=bracket trail\n");
  // The double-byte cases: folding case byte by byte would let the first two sections match each
  // other, and scanning bytes for ']' would end the third section name early.
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Task", "Url", "http://a/b c"}, {"TASK", "uRL", "http://a/b c"}, {"礎", "K", "upper trail"},
      {"礱", "k", "lower trail"},      {"礭", "鍵", "bracket trail"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_profile_string(path_, c.section, c.key, "-1"), c.expected)
        << c.section << "/" << c.key;
  }
}

// New sections are appended in the order of their first write, a new key goes at the end of its
// section, and every line ends in CRLF.
TEST_F(ProfileTest, WriteCreatesTheFileAndTheSectionWithCrLf) {
  ASSERT_TRUE(write_profile_string(path_, "说明", "友情提示", "请不要更改"));
  ASSERT_TRUE(write_profile_string(path_, "Task", "Url", "http://h/a.zip"));
  ASSERT_TRUE(write_profile_string(path_, "说明", "下载说明", "note"));
  EXPECT_EQ(file_bytes(),
            "[说明]\r\n友情提示=请不要更改\r\n下载说明=note\r\n[Task]\r\nUrl=http://h/a.zip\r\n");
  EXPECT_EQ(files_in_folder(), 1u) << "no temporary file is left behind";
}

// The section is found case-insensitively, the replaced line keeps the file's key spelling "URL"
// but loses its blanks, "Added" goes after the section's last key and before the blank line, and
// LF endings become CRLF.
TEST_F(ProfileTest, WriteReplacesAValueAndKeepsEveryOtherLine) {
  set_file_bytes("; kept comment\n[TASK]\nURL = old\nunknown=1\n\n[Info]\nSize=3\n");
  ASSERT_TRUE(write_profile_string(path_, "task", "Url", "new"));
  ASSERT_TRUE(write_profile_string(path_, "Task", "Added", "2"));
  ASSERT_TRUE(write_profile_string(path_, "Info", "Size", ""));
  EXPECT_EQ(
      file_bytes(),
      "; kept comment\r\n[TASK]\r\nURL=new\r\nunknown=1\r\nAdded=2\r\n\r\n[Info]\r\nSize=\r\n");
}

// Each case could break the line format: CR or LF could inject a new section, '=' would split the
// key, ']' would end the section name, an empty section or blank key has no line of its own, and a
// key starting with ';' reads as a comment.
TEST_F(ProfileTest, UnfitNamesAndValuesAreRefusedAndLeaveTheFileAlone) {
  set_file_bytes("[Task]\r\nUrl=old\r\n");
  struct Case {
    std::string section, key, value;
  } cases[] = {
      {"Task", "Url", "a\r\n[Info]\r\nFileSize=1"},
      {"Task", "Url", "a\nb"},
      {"Task", "a=b", "v"},
      {"Ta]sk", "k", "v"},
      {"", "k", "v"},
      {"Task", " ", "v"},
      {"Task", ";k", "v"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(write_profile_string(path_, c.section, c.key, c.value)) << c.section << c.key;
  }
  // The first entry is fine, but because the second is refused, neither is applied.
  EXPECT_FALSE(write_profile_strings(path_, {{"Task", "Url", "fine"}, {"Task", "Url", "x\ny"}}))
      << "a batch is all or nothing";
  EXPECT_EQ(file_bytes(), "[Task]\r\nUrl=old\r\n");
  EXPECT_TRUE(write_profile_string(path_, "礭", "k", "v")) << "B5 5D is one character, no bracket";
}

TEST_F(ProfileTest, TextsEndAtTheirFirstZeroByte) {
  using namespace std::string_view_literals;
  // The literals keep their embedded zero bytes; section, key, value and default are all cut at
  // the first zero.
  ASSERT_TRUE(write_profile_string(path_, "Task\0x"sv, "Url\0y"sv, "v\0z"sv));
  EXPECT_EQ(read_profile_string(path_, "Task", "Url", "-1"), "v");
  EXPECT_EQ(read_profile_string(path_, "Task", "Nope", "d\0e"sv), "d");
}

// Twenty-two entries are applied in order within one rewrite: Task/Size is first created with
// 10240 and then overwritten with 20480.
TEST_F(ProfileTest, BatchAppliesEntriesInOrderWithOneReplacement) {
  set_file_bytes("[Info]\r\nThread1=7\r\n");
  std::vector<ProfileEntry> entries{{"Task", "Size", "10240"}, {"Info", "Thread1", "8"}};
  for (int i = 2; i <= 20; ++i) entries.push_back({"Info", "Thread" + std::to_string(i), "0"});
  entries.push_back({"Task", "Size", "20480"});
  ASSERT_TRUE(write_profile_strings(path_, entries));
  EXPECT_EQ(read_profile_string(path_, "Task", "Size", "-1"), "20480") << "later entries win";
  EXPECT_EQ(read_profile_string(path_, "Info", "Thread1", "-1"), "8");
  EXPECT_EQ(read_profile_string(path_, "Info", "Thread20", "-1"), "0");
  // "[Task]\r\nSize=20480\r\n" is 20 bytes, so ending at size() - 20 means the Task section was
  // appended after Info and holds a single Size line.
  EXPECT_EQ(file_bytes().rfind("[Task]\r\nSize=20480\r\n"), file_bytes().size() - 20);
}

TEST_F(ProfileTest, AnUnreadableFileIsNotReplaced) {
  // With a folder in the file's place the old content cannot be read, so the write fails instead
  // of putting a file there.
  fs::create_directory(host_file_);  // a folder of that name cannot be read as a file
  EXPECT_FALSE(write_profile_string(path_, "Task", "Url", "x"));
  EXPECT_TRUE(fs::is_directory(host_file_));
}

TEST_F(ProfileTest, WriteKeepsThePermissionsOfTheOldFile) {
  set_file_bytes("[Task]\r\n");
  fs::permissions(host_file_,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(write_profile_string(path_, "Task", "Url", "x"));
  EXPECT_EQ(fs::status(host_file_).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Every section a saver writes holds all its keys with one generation number.
void expect_complete(const std::string& content, int keys) {
  ASSERT_TRUE(content.empty() || content.ends_with("\r\n")) << content;
  std::istringstream lines(content);
  std::string line, section, generation;
  int count = 0;
  auto close_section = [&] {
    if (!section.empty()) {
      EXPECT_EQ(count, keys) << section << " is torn:\n" << content;
    }
  };
  while (std::getline(lines, line)) {
    ASSERT_TRUE(line.ends_with("\r")) << content;
    line.pop_back();
    if (line.starts_with("[")) {
      close_section();
      section = line, count = 0, generation.clear();
      continue;
    }
    // A line without '=' gives npos, and npos + 1 wraps to 0, so the whole line becomes the value.
    std::string value = line.substr(line.find('=') + 1);
    if (generation.empty()) generation = value;
    EXPECT_EQ(value, generation) << section << " mixes generations:\n" << content;
    ++count;
  }
  close_section();
}

// Thread1 to Thread<keys> in one section, all set to generation.
std::vector<ProfileEntry> generation_entries(const std::string& section, int generation, int keys) {
  std::vector<ProfileEntry> entries;
  for (int i = 1; i <= keys; ++i) {
    entries.push_back({section, "Thread" + std::to_string(i), std::to_string(generation)});
  }
  return entries;
}

// Two threads each rewrite their own section while a third keeps reading the file, so any read
// that catches a half-written file or a section mixing rounds fails.
TEST_F(ProfileTest, OverlappingSavesFromTwoThreadsNeverTearOrLoseTheFile) {
  constexpr int kKeys = 20, kRounds = 300;
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  auto saver = [&](const std::string& section) {
    for (int round = 1; round <= kRounds; ++round) {
      if (!write_profile_strings(path_, generation_entries(section, round, kKeys))) ++failures;
      // Single-key writes interleave with the batches of the other thread.
      if (!write_profile_string(path_, section, "Thread1", std::to_string(round))) ++failures;
    }
  };
  std::thread reader([&] {
    while (!done) expect_complete(file_bytes(), kKeys);
  });
  std::thread first(saver, "Timer"), second(saver, "Worker");
  first.join();
  second.join();
  // The reader stops only after both savers have finished.
  done = true;
  reader.join();
  EXPECT_EQ(failures, 0);
  for (const char* section : {"Timer", "Worker"}) {
    // Both sections end at round 300, so no rewrite by one thread put back an older copy of the
    // other's section.
    EXPECT_EQ(read_profile_string(path_, section, "Thread20", "-1"), std::to_string(kRounds))
        << "no update of either thread is lost";
  }
  EXPECT_EQ(files_in_folder(), 1u);
}

constexpr int kSaverKeys = 20;

// The saver of the next test, run as a child process: saves generation after generation until it
// is killed.
TEST_F(ProfileTest, SaverChild) {
  // In a normal run this is skipped; as a child it loops until the parent kills it.
  if (test_support::child_order(kSaverFolder).empty()) GTEST_SKIP() << "runs only as a child";
  for (int generation = 1;; ++generation) {
    write_profile_strings(path_, generation_entries("Info", generation, kSaverKeys));
    // The marker appears only after the first complete save, so the parent never kills the child
    // before the file exists.
    if (generation == 1) std::ofstream(folder_ / "started");
  }
}

// Twenty-five rounds each start a child saver, wait for its marker, kill it at a random moment and
// check that the file is whole; the fixed seed repeats the same delays on every run.
TEST_F(ProfileTest, AKilledSaverLeavesTheOldOrTheNewFileNeverATornOne) {
  std::mt19937 random(12345);
  for (int kill = 0; kill < 25; ++kill) {
    test_support::ChildCase child("ProfileTest.SaverChild", {{kSaverFolder, platform::files::utf8_of(folder_)}});
    ASSERT_TRUE(child.started());
    // A child takes a while to start (under Wine, a tenth of a second): the kill falls after
    // its first save.
    bool started = false;
    for (int wait = 0; wait < 10000 && !started; ++wait) {
      std::error_code still_open;  // the child may be closing it
      // The error_code form returns false instead of throwing while the marker is absent or still
      // held; removing it also means the next round waits for its own child's marker.
      started = fs::remove(folder_ / "started", still_open);
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(started) << "the child never saved";
    // The delay falls between 2000 and 21999 microseconds after the first save.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
    child.kill();
    child.wait();
    expect_complete(file_bytes(), kSaverKeys);
    // Stops at the first torn file and reports which kill caused it.
    ASSERT_FALSE(HasFailure()) << "after kill " << kill;
  }
}

// The values include GBK text, ';', '#', '%', backslashes, a trail byte of 5D, a negative number
// and an empty string. The script turns interpolation off so '%' is left alone, reads strictly so
// a duplicate section or key is an error, keeps key case through optionxform, and prints UTF-8
// lines that are converted back to GBK for the comparison.
TEST_F(ProfileTest, PythonConfigparserReadsBackWhatWeWrote) {
  const std::vector<ProfileEntry> entries{
      {"说明", "友情提示", "请不要更改本配置文件中的任意位置，否则可能造成不能断点续传"},
      {"Task", "Url", "http://127.0.0.1:8080/skinvault/Map2.zip?a=%20b;c#d"},
      {"Task", "LocatName", "Z:\\opt\\地图包\\礭.zip!BT"},
      {"Info", "Thread1", "-1"},
      {"Info", "Empty", ""},
  };
  // A leading comment line must survive the write and be skipped by the reader.
  set_file_bytes("; a comment configparser skips\n");
  ASSERT_TRUE(write_profile_strings(path_, entries));
  const std::string script =
      "import configparser,sys\n"
      "p=configparser.ConfigParser(interpolation=None,strict=True)\n"
      "p.optionxform=str\n"
      "p.read_string(open(sys.argv[1],'rb').read().decode('gbk'))\n"
      "for s in p.sections():\n"
      "  for k,v in p.items(s):\n"
      "    sys.stdout.buffer.write(('%s|%s|%s\\n'%(s,k,v)).encode('utf-8'))\n";
  const std::string script_file = (folder_ / "read.py").string();
  std::ofstream(script_file) << script;
  FILE* pipe = ::popen(("python3 " + script_file + " '" + host_file_ + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string utf8;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) utf8.append(buffer, n);
  // A nonzero exit status means the script failed, e.g. because the parser rejected the file.
  ASSERT_EQ(::pclose(pipe), 0);
  std::string expected;
  for (const ProfileEntry& e : entries) expected += e.section + "|" + e.key + "|" + e.value + "\n";
  EXPECT_EQ(platform::codepage::utf8_to_gbk(utf8), expected);
}

}  // namespace
