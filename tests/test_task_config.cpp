// The resume file: what a save writes, what a load accepts, how CreateTask resumes from it or
// starts afresh, that a save killed at any moment leaves a complete file, and that a real INI
// reader (Python's configparser) reads what we write.
#include "engine/task_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "base/crc32c.h"
#include "engine/clock.h"
#include "engine/number_text.h"
#include "engine/task_cipher.h"
#include "engine/worker_threads.h"
#include "engine/written_checksum.h"
#include "platform/codepage/codepage.h"
#include "platform/files/profile.h"
#include "tests/support/child_case.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::DownloadTaskSpec;
using engine::runtime_of;
using engine::spec_of;
using test_support::StateEvent;

// The address saved and compared throughout; the enciphered case derives its stored length from
// this length, and ValidityRule swaps in a nine-character address that a load refuses.
constexpr char kUrl[] = "http://127.0.0.1/skinvault/Map6.zip";
// SetUp installs this as the engine's local clock, so every run sees the same local time.
constexpr engine::LocalDateTime kNow{2026, 12, 11, 20, 0, 0};
// Large enough to keep every thread count it is given; progress comes in whole blocks.
constexpr std::int32_t kFileSize = 3 * 1024 * 1024;
// The Size every saved task has by default (Size=20480 in the expected file); planned progress is
// whole multiples of it, which the block-size rule of a load accepts.
constexpr std::int32_t kBlock = 20480;

// Each test builds task 1 mid-download with PrepareDownloadingTask, then saves, edits or loads its
// resume file at ConfigPath through the helpers below.
class TaskConfigTest : public test_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Installed after the base fixture's own set-up has run.
    engine::set_local_clock([] { return kNow; });
  }

  // Task 1 as worker 1 and the timer leave it mid-download: temporary file made, `threads`
  // segments planned with some bytes each.
  void PrepareDownloadingTask(std::uint8_t threads, bool encrypt_url = false) {
    // A resume file left by an earlier case would make the CreateTask below resume instead of
    // starting task 1 afresh.
    std::filesystem::remove(HostPath("a.zip!BT.Config"));
    Initialise(encrypt_url);
    DownloadTaskSpec spec = SpecFor("a.zip", kUrl);
    spec.InitThreadCount = threads;
    spec.DownUrl = "http://127.0.0.1/list.html";
    // The helper returns void, so a failed ASSERT here only leaves the helper; the calling test
    // goes on.
    ASSERT_EQ(engine_.CreateTask(spec), 1);
    // The task's threads are joined before its spec and runtime are edited by hand.
    engine::join_task_threads(1, engine::WaitStyle::Plain);
    // From here LocatName names the temporary file "a.zip!BT", which the validity rule requires to
    // exist.
    engine::edit_spec(1, [](DownloadTaskSpec& s) { s.LocatName += "!BT"; });
    // Every byte is 'x', which lets the checksum test compute expected checksums from a string of
    // x's.
    PutFile("a.zip!BT", std::string(kFileSize, 'x'));
    engine::TaskRuntime& runtime = runtime_of(1);
    runtime.State = engine::kStateDownloading;
    runtime.FileSize = kFileSize;
    runtime.StartTime = engine::UnixNow() - 40;
    runtime.AlreadyTime = 25;
    runtime.Segments.resize(threads);
    std::int32_t total = 0;
    // Segment i gets kBlock * (i + 1): for three threads 20480, 40960 and 61440, totalling 122880
    // as AlreadySize.
    for (int i = 0; i < threads; ++i) {
      runtime.Segments[i].Done = kBlock * (i + 1);
      total += kBlock * (i + 1);
    }
    runtime.AlreadySize = total;
  }

  // SaverChild strips ".Config" from this path to find the temporary file beside it.
  std::string ConfigPath() const { return WindowsPath("a.zip!BT.Config"); }
  void Save() const { engine::SaveTaskConfig(ConfigPath(), 1); }
  // Absent keys read as "(missing)", which tells an unwritten key from one written as 0.
  std::string Read(const char* section, const char* key) const {
    return platform::files::read_profile_string(ConfigPath(), section, key, "(missing)");
  }
  void Write(const char* section, const char* key, std::string_view value) const {
    ASSERT_TRUE(platform::files::write_profile_string(ConfigPath(), section, key, value));
  }
  // The state a failed resume leaves: -1, the one error text, the entry released, the data kept
  // and the unusable resume file gone, so that it cannot block the target.
  void ExpectResumeFails(std::string_view text) {
    ClearEvents();
    // The same name as the prepared task, so CreateTask finds the resume file and tries to resume
    // from it.
    EXPECT_EQ(engine_.CreateTask(SpecFor("a.zip", kUrl)), -1);
    ASSERT_FALSE(StateEvents().empty());
    // Only the last event is checked, so earlier events of the attempt do not matter.
    EXPECT_EQ(StateEvents().back().code, 98);
    EXPECT_EQ(StateEvents().back().text, text);
    EXPECT_EQ(runtime_of(1).State, engine::kStateFree);
    EXPECT_TRUE(FileThere("a.zip!BT"));
    EXPECT_FALSE(FileThere("a.zip!BT.Config"));
  }
  // Frees task 1 so that CreateTask picks it up again from the file.
  void ReleaseForResume() { engine::ReleaseTask(1); }
};

TEST_F(TaskConfigTest, SaveWritesEverySectionAndKeyInOrder) {
  PrepareDownloadingTask(3);
  Save();
  // CRLF line endings, the sections in this order and the key spelling StatrTime are all part of
  // what a save must write.
  const std::string expected = std::string() +
      "[说明]\r\n"
      "友情提示=请不要更改本配置文件中的任意位置，否则可能造成不能断点续传\r\n"
      "下载说明=" + std::string(engine::NoteText) + "\r\n"
      "[Task]\r\n"
      "Url=" + kUrl + "\r\n"
      "DownUrl=http://127.0.0.1/list.html\r\n"
      "LocatName=" + WindowsPath("a.zip!BT") + "\r\n"
      "Size=20480\r\n"
      "InitThreadCount=3\r\n"
      "[Info]\r\n"
      "AlreadyTime=25\r\n"
      "StatrTime=" + std::to_string(engine::UnixNow() - 40) + "\r\n"
      "FileSize=3145728\r\n"
      "AlreadySize=122880\r\n"
      "Thread1=20480\r\n"
      "Thread2=40960\r\n"
      "Thread3=61440\r\n"
      // Progress set without bytes behind it has no checksum.
      "Thread1CRC32C=\r\n"
      "Thread2CRC32C=\r\n"
      "Thread3CRC32C=\r\n";
  // A byte-for-byte comparison, so key order, spelling and line endings all count.
  EXPECT_EQ(test_support::read_host_file(HostPath("a.zip!BT.Config")), expected);
}

TEST_F(TaskConfigTest, ThreadKeysWithoutASegmentRecordNoProgress) {
  PrepareDownloadingTask(2);
  // The spec now asks for 4 threads while only 2 segments exist: Thread keys follow
  // InitThreadCount, with 0 past the last segment and nothing past the count.
  engine::edit_spec(1, [](DownloadTaskSpec& spec) { spec.InitThreadCount = 4; });
  Save();
  EXPECT_EQ(Read("Info", "Thread2"), "40960");
  EXPECT_EQ(Read("Info", "Thread3"), "0");
  EXPECT_EQ(Read("Info", "Thread4"), "0");
  EXPECT_EQ(Read("Info", "Thread5"), "(missing)");
}

TEST_F(TaskConfigTest, LoadRestoresTheTask) {
  PrepareDownloadingTask(3);
  Save();
  ReleaseForResume();
  // The task was released, so the load fills a free entry from the file alone.
  ASSERT_TRUE(engine::LoadTaskConfig(ConfigPath(), 1));
  const DownloadTaskSpec spec = spec_of(1);
  EXPECT_EQ(spec.Url, kUrl);
  EXPECT_EQ(spec.DownUrl, "http://127.0.0.1/list.html");
  EXPECT_EQ(spec.LocatName, WindowsPath("a.zip!BT"));
  EXPECT_EQ(spec.Size, 20480);
  EXPECT_EQ(spec.InitThreadCount, 3);
  const engine::TaskRuntime& runtime = runtime_of(1);
  EXPECT_EQ(runtime.AlreadyTime, 25);
  EXPECT_EQ(runtime.StartTime, engine::UnixNow() - 40);
  EXPECT_EQ(runtime.FileSize, kFileSize);
  EXPECT_EQ(runtime.AlreadySize, 122880);
  ASSERT_EQ(runtime.Segments.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(runtime.Segments[i].Done, kBlock * (i + 1));
    // A load restores only the counts; each segment's Start stays 0.
    EXPECT_EQ(runtime.Segments[i].Start, 0);
  }
}

TEST_F(TaskConfigTest, MissingKeysReadAsTheirDefaults) {
  PrepareDownloadingTask(3);
  // Only the note section and the keys the validity rule needs.
  test_support::write_host_file(
      HostPath("a.zip!BT.Config"),
      "[说明]\r\n[Task]\r\nUrl=" + std::string(kUrl) + "\r\nLocatName=" +
          WindowsPath("a.zip!BT") + "\r\n[Info]\r\nFileSize=3000\r\nThread2=7\r\n");
  ReleaseForResume();
  ASSERT_TRUE(engine::LoadTaskConfig(ConfigPath(), 1));  // a missing note reads as the note
  const DownloadTaskSpec spec = spec_of(1);
  // The defaults of absent keys: "-1" for DownUrl, 10240 for Size, 3 threads, -1 for the times and
  // AlreadySize, and 0 for each absent Thread key.
  EXPECT_EQ(spec.DownUrl, "-1");
  EXPECT_EQ(spec.Size, 10240);
  EXPECT_EQ(spec.InitThreadCount, 3);
  const engine::TaskRuntime& runtime = runtime_of(1);
  EXPECT_EQ(runtime.AlreadyTime, -1);
  EXPECT_EQ(runtime.StartTime, -1);
  EXPECT_EQ(runtime.AlreadySize, -1);
  ASSERT_EQ(runtime.Segments.size(), 3u);
  EXPECT_EQ(runtime.Segments[0].Done, 0);
  EXPECT_EQ(runtime.Segments[1].Done, 7);
  EXPECT_EQ(runtime.Segments[2].Done, 0);
}

TEST_F(TaskConfigTest, NumbersAreTheirLeadingDigits) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // Leading blanks are skipped, one sign is allowed right before the digits, reading stops at the
  // first non-digit, and values beyond 32 bits saturate at the int32 limits.
  const Case cases[] = {{"42", 42},          {"  42", 42},         {"\t-7", -7},
                        {"+5", 5},           {"12.9", 12},         {"-12.9", -12},
                        {"1e3", 1},          {"abc", 0},           {"", 0},
                        {"- 3", 0},          {"2147483647", 2147483647},
                        {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(engine::leading_integer(c.text), c.value) << c.text;

  PrepareDownloadingTask(2);
  Save();
  Write("Task", "InitThreadCount", "258");  // one byte: 2
  // Leading digits give 30000; the trailing text is ignored.
  Write("Task", "Size", "  30000 bytes");
  // Reads as 60000, which is two whole blocks of the new Size of 30000, so the block rule accepts
  // it.
  Write("Info", "Thread1", "60000.75");
  Write("Info", "Thread2", "30000");  // whole blocks of the new size
  ReleaseForResume();
  ASSERT_TRUE(engine::LoadTaskConfig(ConfigPath(), 1));
  EXPECT_EQ(spec_of(1).InitThreadCount, 2);
  EXPECT_EQ(spec_of(1).Size, 30000);
  EXPECT_EQ(runtime_of(1).Segments[0].Done, 60000);
}

TEST_F(TaskConfigTest, ValidityRule) {
  struct Case {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
  };
  // The saved address has more than nine characters, so nine is too short for a load.
  const Case cases[] = {
      {"file size 0", "Info", "FileSize", "0"},
      {"file size -1", "Info", "FileSize", "-1"},
      {"address of 9 characters", "Task", "Url", "http://ab"},
      {"no temporary file under LocatName", "Task", "LocatName", "Z:\\nowhere\\a.zip!BT"},
  };
  PrepareDownloadingTask(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Save();
    // Each case first proves that the freshly saved file loads, so the refusal below comes from
    // the single edit.
    EXPECT_TRUE(engine::LoadTaskConfig(ConfigPath(), 1));
    Write(c.section, c.key, c.value);
    EXPECT_FALSE(engine::LoadTaskConfig(ConfigPath(), 1));
    // Save writes from task 1's spec and runtime, so these fields are set back to good values
    // before the next case saves.
    engine::edit_spec(1, [&](DownloadTaskSpec& spec) { spec.LocatName = WindowsPath("a.zip!BT"); });
    engine::edit_spec(1, [&](DownloadTaskSpec& spec) { spec.Url = kUrl; });
    runtime_of(1).FileSize = kFileSize;
  }
}

// A run reads whole blocks of Size, and the segment's tail (its length modulo Size) once; any
// other progress cannot have come from this block size, and a run with it could never end.
TEST_F(TaskConfigTest, ProgressTheBlockSizeCannotHaveMadeIsRefused) {
  // 3145728 / 2 = 1572864 bytes per segment, and 1572864 - 76 * 20480 leaves the tail.
  constexpr std::int32_t kSegment = kFileSize / 2;      // two segments
  constexpr std::int32_t kTail = kSegment % kBlock;  // 16384
  struct Case {
    std::int32_t size;
    std::int32_t done;
    bool loads;
  };
  // With Size 20480: 20000 and kSegment - 1 fit neither whole blocks nor tail plus blocks, while 3
  // * kBlock + kTail = 77824 does; with 16 MiB, larger than a segment, only 0 or the whole segment
  // fit; with 30000, 40960 is refused and 60000 accepted.
  for (const Case& c : {Case{kBlock, 0, true}, Case{kBlock, 2 * kBlock, true},
                        Case{kBlock, kSegment, true}, Case{kBlock, kTail, true},
                        Case{kBlock, 3 * kBlock + kTail, true}, Case{kBlock, 20000, false},
                        Case{kBlock, kSegment - 1, false}, Case{16 << 20, 2 * kBlock, false},
                        Case{16 << 20, kSegment, true}, Case{30000, 2 * kBlock, false},
                        Case{30000, 60000, true}}) {
    SCOPED_TRACE(testing::Message() << "Size " << c.size << ", Done " << c.done);
    // The engine is reset and rebuilt so each case starts with no tasks and gets id 1 again.
    engine::release_engine_state();
    engine_ = engine::DownloadEngine();
    PrepareDownloadingTask(2);
    Save();
    Write("Task", "Size", std::to_string(c.size));
    // Segment 1 is set to 0, so only segment 2's count decides the case.
    Write("Info", "Thread1", "0");
    Write("Info", "Thread2", std::to_string(c.done));
    ReleaseForResume();
    EXPECT_EQ(engine::LoadTaskConfig(ConfigPath(), 1), c.loads);
  }
}

// Each count is saved with the checksum of the bytes it covers, and a load compares them with the
// bytes on the disk; a file without checksums (an older writer) loads as before and gets them.
TEST_F(TaskConfigTest, ChecksumsOfTheWrittenBytesAreSavedAndCheckedOnLoad) {
  // 1572864, where segment 2's bytes begin; its written part is the next 2 * kBlock = 40960 bytes.
  const std::int32_t segment = kFileSize / 2;
  struct Case {
    const char* what;
    std::function<void()> edit;
    bool loads;
  };
  const std::vector<Case> cases = {
      {"as saved", [] {}, true},
      {"no checksums", [&] { Write("Info", "Thread1CRC32C", ""); Write("Info", "Thread2CRC32C", ""); }, true},
      {"a byte changed in segment 2's written part",
       [&] {
         std::fstream file(HostPath("a.zip!BT"), std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(segment + 5);
         file.put('y');
       },
       false},
      {"a byte changed behind the written part",
       [&] {
         std::fstream file(HostPath("a.zip!BT"), std::ios::in | std::ios::out | std::ios::binary);
         // Exactly one byte past segment 2's 40960 written bytes, so no checksum covers it.
         file.seekp(segment + 2 * kBlock);
         file.put('y');
       },
       true},
      {"a checksum edited", [&] { Write("Info", "Thread1CRC32C", "00000000"); }, false},
      {"a checksum that is no number", [&] { Write("Info", "Thread1CRC32C", "xyz"); }, false},
      {"a temporary file cut short", [&] { std::filesystem::resize_file(HostPath("a.zip!BT"), segment); }, false},
      {"a malformed digest", [&] { Write("Info", "Digest", "sha-256:zz"); }, false},
  };
  // The temporary file holds only 'x', so the checksum of this string's prefix equals that of any
  // equally long written range on the disk.
  const std::string xs(2 * kBlock, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::release_engine_state();
    engine_ = engine::DownloadEngine();
    PrepareDownloadingTask(2);
    engine::TaskRuntime& runtime = runtime_of(1);
    for (int i = 0; i < 2; ++i) {
      const std::int32_t done = kBlock * (i + 1);
      // Unlike a bare Done assignment, which saves an empty checksum, this records the count
      // together with the checksum of its bytes.
      engine::set_written_progress(runtime.Segments[i], done,
                                   base::crc32c_extend(0, std::string_view(xs).substr(0, done)));
    }
    Save();
    // Checked before the edit, so every case starts from a file with correct checksums.
    EXPECT_EQ(Read("Info", "Thread2CRC32C"), engine::checksum_text(base::crc32c_extend(0, xs)));
    c.edit();
    ReleaseForResume();
    EXPECT_EQ(engine::LoadTaskConfig(ConfigPath(), 1), c.loads);
    if (c.loads) {
      // What the next save writes: the checksums of the bytes on the disk.
      Save();
      EXPECT_EQ(Read("Info", "Thread2CRC32C"), engine::checksum_text(base::crc32c_extend(0, xs)));
    }
  }
}

TEST_F(TaskConfigTest, EncryptUrlOnWriteAndOnRead) {
  struct Case {
    bool write_encrypted, read_encrypted;
    bool loads;
  };
  // Plain-written and read-enciphered is refused; enciphered-written and read-plain loads, but the
  // address is then the stored cipher text.
  const Case cases[] = {{false, false, true}, {true, true, true}, {false, true, false},
                        {true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.write_encrypted << "/" << c.read_encrypted);
    engine::release_engine_state();
    engine_ = engine::DownloadEngine();
    PrepareDownloadingTask(2, c.write_encrypted);
    Save();
    const std::string stored = Read("Task", "Url");
    if (c.write_encrypted) {
      // Two hexadecimal digits for each byte of the address, then a nine-character tag of the key.
      ASSERT_EQ(stored.size(), 2 * std::string_view(kUrl).size() + 9);
      EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
      EXPECT_EQ(stored.substr(stored.size() - 9), engine::KeyTag(engine::UrlKey()));
    } else {
      EXPECT_EQ(stored, kUrl);
    }
    ReleaseForResume();
    engine::set_encrypt_url(c.read_encrypted);
    EXPECT_EQ(engine::LoadTaskConfig(ConfigPath(), 1), c.loads);
    if (c.loads) {
      EXPECT_EQ(spec_of(1).Url, c.write_encrypted == c.read_encrypted ? std::string(kUrl) : stored);
    } else {
      // A refused load leaves the address empty.
      EXPECT_EQ(spec_of(1).Url, "");
    }
    // Through CreateTask a loaded task always downloads from the client's address.
    ReleaseForResume();
    const std::string client_url = "http://127.0.0.1/other/Map6.zip";
    // A different address than the saved one: when the load succeeds CreateTask still resumes task
    // 1, and with a refused file it returns -1.
    const std::int32_t id = engine_.CreateTask(SpecFor("a.zip", client_url));
    EXPECT_EQ(id, c.loads ? 1 : -1);
    if (c.loads) {
      EXPECT_EQ(spec_of(1).Url, client_url);
    }
  }
}

TEST_F(TaskConfigTest, AnAddressEncipheredWithAnotherKeyFailsTheResume) {
  PrepareDownloadingTask(2, true);
  Save();
  const std::string stored = Read("Task", "Url");
  // Only the key tag changes; the enciphered digits stay as saved.
  Write("Task", "Url", stored.substr(0, stored.size() - 9) + engine::KeyTag("another key"));
  ReleaseForResume();
  // The same failure text as an edited note or a missing [Info] section.
  ExpectResumeFails("断点持续失败，原因：配置文件不存在，或被改过！");
}

TEST_F(TaskConfigTest, AnyChangedCharacterOfTheNoteFailsTheResume) {
  const std::string note(engine::NoteText);
  // Each GBK character of the note is two bytes: change the first, a middle and the last one.
  for (std::size_t at : {std::size_t{0}, note.size() / 2 & ~std::size_t{1}, note.size() - 2}) {
    SCOPED_TRACE(at);
    engine::release_engine_state();
    engine_ = engine::DownloadEngine();
    PrepareDownloadingTask(2);
    Save();
    std::string edited = note;
    // Picks whichever of two fixed characters differs from the one there, so the note always
    // changes.
    edited.replace(at, 2, edited.compare(at, 2, "中") == 0 ? "国" : "中");
    Write("说明", "下载说明", edited);
    ReleaseForResume();
    ExpectResumeFails("断点持续失败，原因：配置文件不存在，或被改过！");
  }
}

TEST_F(TaskConfigTest, AFileWithoutTheInfoSectionFailsTheResume) {
  PrepareDownloadingTask(2);
  Save();
  std::string text = test_support::read_host_file(HostPath("a.zip!BT.Config"));
  // Erases from "[Info]" to the end, dropping that section and all its keys.
  text.erase(text.find("[Info]"));
  test_support::write_host_file(HostPath("a.zip!BT.Config"), text);
  ReleaseForResume();
  ExpectResumeFails("断点持续失败，原因：配置文件不存在，或被改过！");
}

TEST_F(TaskConfigTest, CreateTaskResumesFromTheFileAndTheTemporaryFile) {
  // The recording worker stores its arguments instead of downloading, so the call below can be
  // checked.
  engine::set_worker_entry(test_support::recording_worker);
  PrepareDownloadingTask(3);
  Save();
  ReleaseForResume();
  ClearEvents();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a.zip", kUrl)), 1);
  EXPECT_EQ(StateEvents(), (std::vector<StateEvent>{
                               {1, 1, WindowsPath("a.zip!BT"), "正在启动断点续传下载..."}}));
  engine::join_task_threads(1, engine::WaitStyle::Plain);
  EXPECT_EQ(test_support::worker_arguments(), (std::vector<std::string>{"1,1"}));
  // The new StartTime is now minus the saved AlreadyTime of 25, not the saved StartTime of now -
  // 40.
  EXPECT_EQ(runtime_of(1).StartTime, engine::UnixNow() - 25);  // elapsed time carries on
  EXPECT_EQ(runtime_of(1).Segments[2].Done, 3 * kBlock);
  EXPECT_TRUE(FileThere("a.zip!BT"));
  // After resuming, the final name counts as in use.
  EXPECT_TRUE(engine_.IsPathInUse(WindowsPath("a.zip")));
}

TEST_F(TaskConfigTest, WithoutTheTemporaryFileCreateTaskStartsAfreshAndDeletesTheFile) {
  PrepareDownloadingTask(2);
  Save();
  ReleaseForResume();
  std::filesystem::remove(HostPath("a.zip!BT"));
  ClearEvents();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a.zip", kUrl)), 1);
  // With no temporary file the resume file is deleted and the task starts fresh with event code
  // 99.
  EXPECT_FALSE(FileThere("a.zip!BT.Config"));
  EXPECT_EQ(StateEvents(),
            (std::vector<StateEvent>{{1, 99, WindowsPath("a.zip"), "任务启动中,任务ID：1"}}));
}

TEST_F(TaskConfigTest, ResumeNeedsATaskThatIsStarting) {
  PrepareDownloadingTask(2);
  Save();
  // PrepareDownloadingTask left the task Downloading; only Pausing and Free are tried here, and
  // neither state may change.
  for (std::int32_t state : {engine::kStatePausing, engine::kStateFree}) {
    runtime_of(1).State = state;
    ClearEvents();
    EXPECT_EQ(engine_.ResumeFromConfig(WindowsPath("a.zip"), 1, kUrl), -1);
    ASSERT_EQ(StateEvents().size(), 1u);
    EXPECT_EQ(StateEvents()[0].text, "断点持续失败，原因：任务状态不正常！");
    EXPECT_EQ(runtime_of(1).State, state);
  }
}

TEST_F(TaskConfigTest, ResumeLeavesATaskWithLiveThreadsAlone) {
  PrepareDownloadingTask(2);
  Save();
  engine::set_worker_entry(test_support::blocking_worker);
  // The blocking worker keeps a thread of task 1 alive while the resume is tried.
  ASSERT_TRUE(engine::launch_worker(1, 2));
  ClearEvents();
  EXPECT_EQ(engine_.ResumeFromConfig(WindowsPath("a.zip"), 1, kUrl), -1);
  EXPECT_EQ(StateEvents().back().text, "断点持续失败，原因：任务状态不正常！");
  // The refused resume leaves the two planned segments as they were.
  EXPECT_EQ(runtime_of(1).Segments.size(), 2u);
}

// The resume file a child saver writes into, in its parent's folder.
constexpr char kSaverTarget[] = "MAPSWITCH_TASK_CONFIG_SAVER_TARGET";

// The saver of the next test, run as a child process in a folder of its parent's: alternates
// between two consistent states (every Done follows AlreadySize) until it is killed.
TEST_F(TaskConfigTest, SaverChild) {
  const std::string target = test_support::child_order(kSaverTarget);
  if (target.empty()) GTEST_SKIP() << "runs only as a child";
  PrepareDownloadingTask(5);
  // The file a resume file names lies beside it: the parent's.
  const std::string parent_temp = target.substr(0, target.size() - std::string_view(".Config").size());
  // The validity rule needs the temporary file under LocatName, so the child names the parent's
  // file, not its own.
  engine::edit_spec(1, [&](DownloadTaskSpec& spec) { spec.LocatName = parent_temp; });
  for (std::int32_t step = 1;; ++step) {
    // Odd steps save 2 * kBlock units, even steps kBlock, so consecutive saves always differ.
    const std::int32_t unit = step % 2 == 0 ? kBlock : 2 * kBlock;
    engine::TaskRuntime& runtime = runtime_of(1);
    for (int i = 0; i < 5; ++i) runtime.Segments[i].Done = unit * (i + 1);
    // 15 = 1 + 2 + 3 + 4 + 5, so AlreadySize always matches the five counts of the same save.
    runtime.AlreadySize = unit * 15;
    engine::SaveTaskConfig(target, 1);
    // The marker tells the parent that at least one complete save exists before it starts timing
    // the kill.
    if (step == 1) std::ofstream(HostPath("started"));
  }
}

// A save killed at any moment leaves the old or the new file, both complete.
TEST_F(TaskConfigTest, ASaveKilledAtRandomMomentsNeverLeavesATornFile) {
  PrepareDownloadingTask(5);
  // This first save already matches one child state (unit kBlock), so a round in which no child
  // save replaced it still passes.
  Save();
  const std::filesystem::path child_folder = HostPath("child");
  std::filesystem::create_directory(child_folder);
  // A fixed seed repeats the same kill delays in every run.
  std::mt19937 random(12345);
  std::set<std::int32_t> seen;
  for (int round = 0; round < 40; ++round) {
    test_support::ChildCase child("TaskConfigTest.SaverChild",
                                  {{kSaverTarget, ConfigPath()},
                                   {test_support::kChildScratchOrder, child_folder.string()}});
    ASSERT_TRUE(child.started());
    bool started = false;
    // Polls about every millisecond, up to 10000 times, for the child's marker.
    for (int wait = 0; wait < 10000 && !started; ++wait) {
      std::error_code still_open;  // the child may be closing it
      started = std::filesystem::remove(child_folder / "started", still_open);
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(started) << "the child never saved";
    // A random delay under 5 ms, so kills land at different moments of a save.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
    child.kill();
    child.wait();

    ASSERT_TRUE(engine::LoadTaskConfig(ConfigPath(), 1)) << "round " << round;
    const engine::TaskRuntime& runtime = runtime_of(1);
    // Derives the unit back from AlreadySize: 15 * 20480 = 307200 gives kBlock, 614400 gives 2 *
    // kBlock.
    const std::int32_t unit = runtime.AlreadySize / 15;
    ASSERT_TRUE(unit == kBlock || unit == 2 * kBlock) << runtime.AlreadySize;
    seen.insert(unit);
    ASSERT_EQ(runtime.Segments.size(), 5u);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(runtime.Segments[i].Done, unit * (i + 1));
    EXPECT_EQ(spec_of(1).Url, kUrl);
  }
  // Both units seen means saves by the killed children did reach the file.
  EXPECT_EQ(seen.size(), 2u);  // the killed saves did replace the file
}

// Python's configparser, given the file decoded as GBK, sees the same sections, keys and values.
TEST_F(TaskConfigTest, ConfigparserReadsWhatWeWrite) {
  // An enciphered address makes the Url value hexadecimal text, so that value is plain ASCII.
  PrepareDownloadingTask(3, true);
  Save();
  // interpolation=None keeps '%' literal and optionxform=str keeps the keys' case.
  const std::string script =
      "import configparser,sys\n"
      "p=configparser.ConfigParser(interpolation=None)\n"
      "p.optionxform=str\n"
      "p.read_string(open(sys.argv[1],'rb').read().decode('gbk'))\n"
      "for s in p.sections():\n"
      "  for k,v in p.items(s): print(s+'|'+k+'|'+v)\n";
  test_support::write_host_file(HostPath("dump.py"), script);
  int status = -1;
  const std::string dumped = test_support::run_command(
      "PYTHONIOENCODING=utf-8 python3 '" + HostPath("dump.py") + "' '" +
          HostPath("a.zip!BT.Config") + "'",
      &status);
  ASSERT_EQ(status, 0);

  // Every "key=value" line of the file, as section|key|value.
  const std::string text = test_support::read_host_file(HostPath("a.zip!BT.Config"));
  std::string expected, section;
  // Every line, the last included, ends in CRLF, so each step jumps two bytes past the found
  // break.
  for (std::size_t at = 0, end; at < text.size(); at = end + 2) {
    end = text.find("\r\n", at);
    const std::string line = text.substr(at, end - at);
    if (line.front() == '[') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    // Splits at the first '=', so a value may itself contain '='.
    const std::size_t equals = line.find('=');
    expected += section + "|" + line.substr(0, equals) + "|" + line.substr(equals + 1) + "\n";
  }
  // The expected text is built from the file's GBK bytes and converted to UTF-8 to match Python's
  // output.
  EXPECT_EQ(dumped, platform::codepage::gbk_to_utf8(expected));
  EXPECT_NE(dumped.find("Thread3|61440"), std::string::npos);
}

}  // namespace
