// The download run and its segment workers: the rules as tables, then whole downloads against
// nginx and against our fault server, every result checked by SHA-256.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "engine/download_run.h"
#include "engine/pump_wait.h"
#include "engine/range_request.h"
#include "engine/segment_plan.h"
#include "engine/segment_transfer.h"
#include "engine/target_file.h"
#include "engine/task_config.h"
#include "engine/task_files.h"
#include "engine/worker_context.h"
#include "engine/worker_threads.h"
#include "platform/files/files.h"
#include "platform/files/profile.h"
#include "platform/files/random_access_file.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/peer_servers.h"

using namespace engine_tests;
using test_support::FaultServer;
using test_support::NginxServer;
using test_support::ScratchFolder;

namespace {

constexpr std::int32_t kBlock = 20480;

// ---- Rules as tables -------------------------------------------------------------------------

TEST(WorkerArgument, ParsedOnceIntoTaskAndWorker) {
  struct Case {
    const char* text;
    int task;
    int worker;
  };
  for (const Case& c : {Case{"3,1", 3, 1}, Case{"0,1", 0, 1}, Case{"3,0", 3, 0}, Case{"3", 3, 0},
                        Case{"", 0, 0}, Case{"12,5", 12, 5}, Case{"300,2", 44, 2},
                        Case{"3,x,2", 3, 2}, Case{"3.9,2.7", 3, 2}}) {
    const engine::WorkerArgument parsed = engine::parse_worker_argument(c.text);
    EXPECT_EQ(parsed.task_id, c.task) << c.text;
    EXPECT_EQ(parsed.worker_number, c.worker) << c.text;
  }
}

TEST(ThreadCount, SmallFilesGetFewerWorkers) {
  struct Case {
    std::int32_t size;
    int asked;
    int chosen;
  };
  for (const Case& c : {Case{101 * 1024 - 1, 5, 1}, Case{101 * 1024, 5, 2},
                        Case{501 * 1024 - 1, 5, 2}, Case{501 * 1024, 5, 3},
                        Case{2001 * 1024 - 1, 5, 3}, Case{2001 * 1024, 5, 5},
                        Case{2001 * 1024, 4, 4}, Case{3, 5, 1}}) {
    EXPECT_EQ(engine::chosen_thread_count(c.size, static_cast<std::uint8_t>(c.asked)), c.chosen)
        << c.size;
  }
}

TEST(SegmentPlan, EqualPartsAndTheRemainderLast) {
  constexpr std::int32_t L = 1000;
  const auto five = engine::planned_segments(5 * L + 3, 5);
  ASSERT_EQ(five.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(five[i].start, L * i);
    EXPECT_EQ(five[i].end, L * (i + 1) - 1);
  }
  EXPECT_EQ(five[4].start, 4 * L);
  EXPECT_EQ(five[4].end, 5 * L + 2);
  const auto one = engine::planned_segments(777, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].start, 0);
  EXPECT_EQ(one[0].end, 776);
}

TEST(RangeRequest, HeaderBlockIsExact) {
  EXPECT_EQ(engine::range_header_block("", "", 0, 999),
            "Accept: */*\r\nCache-Control: no-cache\r\nPragma: no-cache\r\nConnection: Close\r\n"
            "Range: bytes=0-999\r\n");
  EXPECT_EQ(engine::range_header_block("X-A: 1\r\n", "\"tag\"", 4096, 8191),
            "Accept: */*\r\nCache-Control: no-cache\r\nPragma: no-cache\r\nConnection: Close\r\n"
            "X-A: 1\r\nIf-Range: \"tag\"\r\nRange: bytes=4096-8191\r\n");
}

TEST(RangeRequest, IfRangeCarriesAStrongTagOrTheDate) {
  const std::string date = "Sat, 12 Dec 2026 16:54:24 GMT";
  EXPECT_EQ(engine::if_range_validator("\"a1\"", date), "\"a1\"");
  EXPECT_EQ(engine::if_range_validator("W/\"a1\"", date), date);
  EXPECT_EQ(engine::if_range_validator("", date), date);
  EXPECT_EQ(engine::if_range_validator("W/\"a1\"", ""), "");
}

TEST(RangeRequest, OnlyTheExactRangeIsAccepted) {
  using engine::RangeAnswer;
  struct Case {
    int status;
    const char* content_range;  // nullptr: no such line
    bool sent_if_range;
    RangeAnswer expected;
  };
  for (const Case& c : {
           Case{206, "bytes 100-199/1000", false, RangeAnswer::Accepted},
           Case{206, "bytes 100-199/1000", true, RangeAnswer::Accepted},
           Case{200, nullptr, false, RangeAnswer::Refused},
           Case{200, nullptr, true, RangeAnswer::RemoteChanged},
           Case{206, nullptr, false, RangeAnswer::Refused},
           Case{206, "bytes 0-199/1000", false, RangeAnswer::Refused},
           Case{206, "bytes 100-299/1000", false, RangeAnswer::Refused},
           Case{206, "bytes 100-199/2000", false, RangeAnswer::Refused},
           Case{206, "bytes 100-199/*", false, RangeAnswer::Refused},
           Case{416, "bytes */1000", true, RangeAnswer::Refused},
       }) {
    std::string headers = "HTTP/1.1 " + std::to_string(c.status) + " X\r\n";
    if (c.content_range) headers += std::string("content-range: ") + c.content_range + "\r\n";
    headers += "\r\n";
    EXPECT_EQ(engine::check_range_answer(c.status, headers, 100, 199, 1000, c.sent_if_range),
              c.expected)
        << headers;
  }
}

TEST(ReceiveLoop, WholeBlocksOrTheSegmentsTail) {
  constexpr std::int32_t t = 123;
  const std::int32_t tail = engine::tail_length(29 * kBlock + t, kBlock);
  EXPECT_EQ(tail, t);
  EXPECT_EQ(engine::tail_length(30 * kBlock, kBlock), 0);
  EXPECT_EQ(engine::tail_length(5, 0), 0);
  struct Case {
    std::int64_t count;
    std::int32_t tail;
    bool accepted;
  };
  for (const Case& c : {Case{kBlock, t, true}, Case{t, t, true}, Case{t + 1, t, false},
                        Case{0, t, false}, Case{0, 0, true}, Case{kBlock - 1, 0, false}}) {
    EXPECT_EQ(engine::read_accepted(c.count, kBlock, c.tail), c.accepted) << c.count;
  }
}

TEST(TaskNames, OnlyTheTrailingSuffixIsTheTemporaryOne) {
  EXPECT_EQ(engine::target_of("D:\\dl\\a!BTb\\x.zip!BT"), "D:\\dl\\a!BTb\\x.zip");
  EXPECT_EQ(engine::target_of("D:\\dl\\x.zip!bt"), "D:\\dl\\x.zip!bt");
  EXPECT_EQ(engine::FileTitleOf("D:\\dl\\pack.v2.zip!BT"), "pack.v2");
  EXPECT_EQ(engine::FileTitleOf("D:\\dl\\noext"), "noext");
  EXPECT_EQ(engine::FileTitleOf("plain.zip"), "plain");
}

TEST(TargetFile, MadeAtFullSizeInNewFoldersAndUndoneOnFailure) {
  ScratchFolder folder;
  const std::string base = platform::files::windows_path(folder.path().string());
  const std::string file = base + "\\a\\b\\c\\x.bin!BT";
  ASSERT_EQ(engine::CreateTargetFile(file, 123456), 1);
  EXPECT_EQ(std::filesystem::file_size(folder / "a/b/c/x.bin!BT"), 123456u);
  EXPECT_EQ(engine::CreateTargetFile(base + "\\neg.bin", -5), -1);

  // A level that cannot be made: the levels this call made are removed, nothing else.
  std::filesystem::create_directories(folder / "made");
  test_support::write_host_file(folder / "made/keep", "x");
  std::string path = base + "\\made\\n1\\n2\\" + std::string(300, 'x') + "\\z";
  engine::MakeDirectoryPath(path);
  EXPECT_TRUE(path.ends_with("\\"));
  EXPECT_FALSE(std::filesystem::exists(folder / "made/n1"));
  EXPECT_TRUE(std::filesystem::exists(folder / "made/keep"));
}

TEST(TaskFile, WritesThatFailAreReported) {
  platform::files::RandomAccessFile missing(platform::files::windows_path("/nonexistent/x"));
  EXPECT_FALSE(missing.is_open());
  EXPECT_FALSE(missing.write_at(0, "abc"));
  platform::files::RandomAccessFile full(platform::files::windows_path("/dev/full"));
  ASSERT_TRUE(full.is_open());
  EXPECT_FALSE(full.write_at(0, std::string(4096, 'x')));
}

// ---- Whole downloads ----------------------------------------------------------------------------

std::string sha256_of(const std::filesystem::path& path) {
  return test_support::run_command("sha256sum '" + path.string() + "' | cut -c1-64");
}

void write_random_file(const std::filesystem::path& path, std::size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> block(8192);
  while (size > 0) {
    for (auto& word : block) word = random();
    const std::size_t take = std::min(size, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(take));
    size -= take;
  }
}

// The fault server's content: byte i is i % 251.
void write_pattern_file(const std::filesystem::path& path, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  test_support::write_host_file(path, bytes);
}

class DownloadRun : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::set_worker_entry(nullptr);
    Initialise();
  }
  void TearDown() override {
    EngineTest::TearDown();
    engine::set_range_timeouts({});
  }

  // Serves the UI thread (the progress timer) until the task is released and its threads left.
  bool WaitReleased(int id, int limit_ms = 180000) {
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (runtime_of(id).State != engine::kStateFree || engine::task_threads_alive(id)) {
      if (std::chrono::steady_clock::now() > due) return false;
      engine::PumpWait(20);
    }
    return true;
  }
  bool WaitForEvent(std::int32_t code, const std::string& text, int limit_ms = 60000) {
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (CountEvents(code, text) == 0) {
      if (std::chrono::steady_clock::now() > due) return false;
      engine::PumpWait(5);
    }
    return true;
  }
  int CountEvents(std::int32_t code, const std::string& text) const {
    int count = 0;
    for (const StateEvent& event : StateEvents()) count += event.code == code && event.text == text;
    return count;
  }
  std::int32_t LastCode() const {
    const auto events = StateEvents();
    return events.empty() ? 0 : events.back().code;
  }
  // Downloads url into name with threads workers; the last notification's code.
  std::int32_t Download(const std::string& url, const std::string& name, int threads = 5) {
    DownloadTaskSpec spec = SpecFor(name, url);
    spec.InitThreadCount = static_cast<std::uint8_t>(threads);
    spec.Size = kBlock;
    const std::int32_t id = engine_.CreateTask(spec);
    if (id < 1) return id;
    EXPECT_TRUE(WaitReleased(id)) << name;
    return LastCode();
  }
  bool Leftovers(const std::string& name) const {
    return FileThere(name + "!BT") || FileThere(name + "!BT.Config");
  }

  ScratchFolder site_;
};

TEST_F(DownloadRun, CompletesForEveryWorkerCountAndTail) {
  NginxServer nginx(site_.path());
  struct Case {
    std::size_t size;
    int threads;
  };
  // 3 bytes is the smallest size the probe can name; 102400 * 5 splits into whole blocks.
  for (const Case& c : {Case{3, 5}, Case{100 * 1024, 5}, Case{300 * 1024 + 7, 5},
                        Case{1500 * 1024 + 1, 5}, Case{5 * 20 * kBlock, 5},
                        Case{3 * 1024 * 1024 + 3, 5}, Case{3 * 1024 * 1024 + 3, 2},
                        Case{3 * 1024 * 1024 + 3, 3}, Case{4 * 1024 * 1024, 1}}) {
    const std::string name = "f" + std::to_string(c.size) + "_" + std::to_string(c.threads);
    write_random_file(site_ / name, c.size, static_cast<unsigned>(c.size));
    ClearEvents();
    EXPECT_EQ(Download(nginx.url("/" + name), name, c.threads), engine::kNotifyComplete) << name;
    EXPECT_EQ(sha256_of(folder_ / name), sha256_of(site_ / name)) << name;
    EXPECT_FALSE(Leftovers(name)) << name;
    EXPECT_EQ(CountEvents(engine::kNotifyComplete, "下载完毕"), 1) << name;
  }
}

// The size probe and the workers read the address with one parser: a scheme in capitals reaches
// the server for both (the probe once passed and every worker failed).
TEST_F(DownloadRun, AnAddressWithItsSchemeInCapitalsDownloads) {
  FaultServer server;
  std::string url = server.url("/file/caps?size=200000");
  url.replace(0, 4, "HTTP");
  EXPECT_EQ(Download(url, "caps.bin", 3), engine::kNotifyComplete);
  write_pattern_file(site_ / "expected", 200000);
  EXPECT_EQ(sha256_of(folder_ / "caps.bin"), sha256_of(site_ / "expected"));
}

TEST_F(DownloadRun, FilesTheProbeCannotSizeEndCleanly) {
  NginxServer nginx(site_.path());
  for (std::size_t size : {0u, 2u}) {
    const std::string name = "tiny" + std::to_string(size);
    write_random_file(site_ / name, size, 1);
    ClearEvents();
    EXPECT_EQ(Download(nginx.url("/" + name), name), engine::kNotifyProbeFailed) << size;
    EXPECT_FALSE(FileThere(name)) << size;
    EXPECT_FALSE(Leftovers(name)) << size;
  }
}

TEST_F(DownloadRun, ALargeFileArrivesWhole) {
  NginxServer nginx(site_.path());
  constexpr std::size_t kSize = 300u * 1000 * 1000 + 11;
  write_random_file(site_ / "large.bin", kSize, 7);
  EXPECT_EQ(Download(nginx.url("/large.bin"), "large.bin"), engine::kNotifyComplete);
  EXPECT_EQ(sha256_of(folder_ / "large.bin"), sha256_of(site_ / "large.bin"));
  std::filesystem::remove(site_ / "large.bin");
  std::filesystem::remove(folder_ / "large.bin");
}

TEST_F(DownloadRun, AFileAlreadyThereIsReplaced) {
  NginxServer nginx(site_.path());
  write_random_file(site_ / "r.bin", 700 * 1024, 3);
  PutFile("r.bin", "old content");
  EXPECT_EQ(Download(nginx.url("/r.bin"), "r.bin"), engine::kNotifyComplete);
  EXPECT_EQ(sha256_of(folder_ / "r.bin"), sha256_of(site_ / "r.bin"));
}

// Answers that are not the range asked for are errors of the worker and write nothing; worker 1
// failing before it starts the others still ends and releases the task.
TEST_F(DownloadRun, AnswersOtherThanTheRangeAreRefused) {
  FaultServer server;
  constexpr int kSize = 3 * 1024 * 1024;
  for (const std::string query : {"norange=1", "total=999", "nocr=1"}) {  // to worker 1
    const std::string name = "bad_" + query.substr(0, query.find('='));
    ClearEvents();
    EXPECT_EQ(Download(server.url("/file/x?size=" + std::to_string(kSize) + "&cut_from=0&" + query), name),
              engine::kNotifyError)
        << query;
    EXPECT_FALSE(FileThere(name)) << query;
    EXPECT_EQ(runtime_of(1).ActiveThreads, 0) << query;
    if (FileThere(name + "!BT")) {
      const std::string bytes = test_support::read_host_file(folder_ / (name + "!BT"));
      EXPECT_EQ(bytes.find_first_not_of('\0'), std::string::npos) << "nothing written: " << query;
    }
  }
}

TEST_F(DownloadRun, AResetSegmentEndsInErrorAndTheNextRunCompletes) {
  FaultServer server;
  constexpr int kSize = 5 * 1024 * 1024 + 3;
  const int third_start = (kSize / 5) * 2;
  const std::string url = server.url("/file/r?size=" + std::to_string(kSize) + "&cut_from=" +
                                     std::to_string(third_start) + "&reset=" +
                                     std::to_string(3 * kBlock + 100));
  EXPECT_EQ(Download(url, "reset.bin"), engine::kNotifyError);
  EXPECT_EQ(CountEvents(engine::kNotifyError, "搜索不到资源,可能是网络不稳定造成的,请稍后再试"), 1);
  ASSERT_TRUE(FileThere("reset.bin!BT.Config"));
  const std::string config = WindowsPath("reset.bin!BT.Config");
  EXPECT_EQ(platform::files::read_profile_string(config, "Info", "Thread3", ""),
            std::to_string(3 * kBlock));
  for (const char* other : {"Thread1", "Thread2", "Thread4"}) {
    EXPECT_EQ(platform::files::read_profile_string(config, "Info", other, ""),
              std::to_string(kSize / 5))
        << other;
  }
  ClearEvents();
  EXPECT_EQ(Download(url, "reset.bin"), engine::kNotifyComplete);
  write_pattern_file(site_ / "expected", kSize);
  EXPECT_EQ(sha256_of(folder_ / "reset.bin"), sha256_of(site_ / "expected"));
}

TEST_F(DownloadRun, AStalledSegmentTimesOutAndResumes) {
  FaultServer server;
  engine::set_range_timeouts({.connect_ms = 10000, .idle_ms = 1500});
  constexpr int kSize = 600 * 1024;  // two segments
  const std::string url = server.url("/file/s?size=" + std::to_string(kSize) +
                                     "&cut_from=0&stall=" + std::to_string(2 * kBlock));
  EXPECT_EQ(Download(url, "stall.bin"), engine::kNotifyError);
  EXPECT_FALSE(FileThere("stall.bin"));
  EXPECT_EQ(Download(url, "stall.bin"), engine::kNotifyComplete);
  write_pattern_file(site_ / "expected", kSize);
  EXPECT_EQ(sha256_of(folder_ / "stall.bin"), sha256_of(site_ / "expected"));
}

// The resume file keeps the remote file's tag; a changed file is never completed with old bytes.
TEST_F(DownloadRun, AChangedRemoteFileStartsAfresh) {
  FaultServer server;
  constexpr int kSize = 3 * 1024 * 1024;
  const std::string base = "/file/c?size=" + std::to_string(kSize);
  const std::string cut = "&cut_from=0&reset=" + std::to_string(2 * kBlock);
  EXPECT_EQ(Download(server.url(base + "&etag=%22one%22" + cut), "c.bin"), engine::kNotifyError);
  ASSERT_TRUE(FileThere("c.bin!BT.Config"));
  EXPECT_EQ(platform::files::read_profile_string(WindowsPath("c.bin!BT.Config"), "Info", "ETag", ""),
            "\"one\"");
  ClearEvents();
  EXPECT_EQ(Download(server.url(base + "&etag=%22two%22"), "c.bin"), engine::kNotifyError);
  EXPECT_EQ(CountEvents(engine::kNotifyError,
                        "服务器上的文件已经改变,已下载的部分作废,请重新开始下载"),
            2);  // the worker's report and the ending
  EXPECT_NE(server.last_request().find("If-Range: \"one\""), std::string::npos);
  EXPECT_FALSE(FileThere("c.bin"));
  EXPECT_FALSE(Leftovers("c.bin"));
  EXPECT_EQ(Download(server.url(base + "&etag=%22two%22"), "c.bin"), engine::kNotifyComplete);
  write_pattern_file(site_ / "expected", kSize);
  EXPECT_EQ(sha256_of(folder_ / "c.bin"), sha256_of(site_ / "expected"));
}

TEST_F(DownloadRun, PauseWithFiveWorkersSavesOnceAndResumes) {
  FaultServer server;
  constexpr int kSize = 40 * 1024 * 1024;
  const std::string url = server.url("/file/p?size=" + std::to_string(kSize));
  DownloadTaskSpec spec = SpecFor("p.bin", url);
  spec.Size = kBlock;
  const std::int32_t id = engine_.CreateTask(spec);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(WaitForEvent(engine::kNotifyInfo, "请求数据成功，线程ID：5"));
  EXPECT_TRUE(engine_.PauseTask(static_cast<std::uint8_t>(id)));
  ASSERT_TRUE(WaitReleased(id));
  EXPECT_EQ(CountEvents(engine::kNotifyPaused, "下载被暂停"), 1);
  EXPECT_TRUE(FileThere("p.bin!BT.Config"));
  EXPECT_FALSE(FileThere("p.bin"));

  ClearEvents();
  EXPECT_EQ(engine_.CreateTask(spec), id);
  EXPECT_EQ(CountEvents(engine::kNotifyInfo, "正在启动断点续传下载..."), 1);
  ASSERT_TRUE(WaitReleased(id));
  EXPECT_EQ(LastCode(), engine::kNotifyComplete);
  EXPECT_EQ(CountEvents(engine::kNotifyInfo, "正在获取文件大小..."), 0) << "a resume is not probed";
  write_pattern_file(site_ / "expected", kSize);
  EXPECT_EQ(sha256_of(folder_ / "p.bin"), sha256_of(site_ / "expected"));
}

TEST_F(DownloadRun, StopAbortsTransfersAtOnce) {
  FaultServer server;
  constexpr int kSize = 3 * 1024 * 1024;
  const std::string url =
      server.url("/file/st?size=" + std::to_string(kSize) + "&stall=" + std::to_string(kBlock));
  const std::int32_t id = engine_.CreateTask(SpecFor("st.bin", url));
  ASSERT_GT(id, 0);
  ASSERT_TRUE(WaitForEvent(engine::kNotifyInfo, "请求数据成功，线程ID：2"));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(engine_.StopTask(static_cast<std::uint8_t>(id)));
  const auto took = std::chrono::steady_clock::now() - before;
  RecordProperty("stop_ms", static_cast<int>(
                                std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LT(took, std::chrono::seconds(5)) << "a stalled transfer waits 30 s unless aborted";
  EXPECT_FALSE(FileThere("st.bin!BT"));
  EXPECT_FALSE(FileThere("st.bin!BT.Config"));
  EXPECT_EQ(runtime_of(id).State, engine::kStateFree);
}

// The size probe asks a server that never answers (each of its three requests would wait 30 s);
// a stop, a pause and the program's end each take effect at once all the same.
TEST_F(DownloadRun, StopPauseAndProgramEndInterruptTheSizeProbe) {
  FaultServer server;
  for (const std::string how : {"stop", "pause", "program end"}) {
    SCOPED_TRACE(how);
    ClearEvents();
    const std::int32_t id = engine_.CreateTask(SpecFor("probe.bin", server.url("/stall-headers")));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForEvent(engine::kNotifyInfo, "正在获取文件大小..."));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the request is out
    const auto before = std::chrono::steady_clock::now();
    if (how == "stop") {
      EXPECT_TRUE(engine_.StopTask(static_cast<std::uint8_t>(id)));
      EXPECT_EQ(CountEvents(engine::kNotifyStopped, "下载被停止！"), 1);
    } else if (how == "pause") {
      EXPECT_TRUE(engine_.PauseTask(static_cast<std::uint8_t>(id)));
      EXPECT_TRUE(WaitReleased(id, 20000));
      EXPECT_EQ(LastCode(), engine::kNotifyPaused);
    } else {
      EXPECT_TRUE(engine_.Shutdown(window_));
    }
    const auto took = std::chrono::steady_clock::now() - before;
    RecordProperty(how.substr(0, how.find(" ")) + "_ms", static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LT(took, std::chrono::seconds(2));
    if (how == "program end") Initialise();
    EXPECT_FALSE(Leftovers("probe.bin"));
    for (const StateEvent& event : StateEvents()) EXPECT_NE(event.code, engine::kNotifyProbeFailed);
  }
}

// ---- The resume file is trusted only for its own download ----------------------------------------

class ResumeTrust : public DownloadRun {};

TEST_F(ResumeTrust, UnusableFilesAreRefusedAndNeverBlockTheTarget) {
  NginxServer nginx(site_.path());
  constexpr int kSize = 20 * 1024 * 1024;  // long enough for a pause right after the start
  write_random_file(site_ / "t.bin", kSize, 11);
  PutFile("victim.txt", "keep me");
  struct Case {
    const char* key;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"LocatName", WindowsPath("victim.txt")},
      {"LocatName", WindowsPath("t.bin")},
      {"InitThreadCount", "200"},
      {"InitThreadCount", "0"},
      {"Thread2", "-2147483648"},
      {"Thread2", std::to_string(kSize / 5 + 1)},
      {"DownUrl", "http://a/\rX-Evil: 1"},
      {"Size", "0"},
  };
  for (const Case& c : cases) {
    // A genuine resume file, from a pause right after the start.
    DownloadTaskSpec spec = SpecFor("t.bin", nginx.url("/t.bin"));
    spec.Size = kBlock;
    ClearEvents();
    const std::int32_t id = engine_.CreateTask(spec);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForEvent(engine::kNotifyInfo, "连接成功，下载开始，任务ID：" + std::to_string(id)));
    engine_.PauseTask(static_cast<std::uint8_t>(id));
    ASSERT_TRUE(WaitReleased(id));
    ASSERT_TRUE(FileThere("t.bin!BT.Config")) << "paused before the end";
    // Edited as bytes: the profile writer itself refuses a value with a line break.
    std::string text = test_support::read_host_file(folder_ / "t.bin!BT.Config");
    const std::string line = "\r\n" + std::string(c.key) + "=";
    const std::size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << c.key;
    const std::size_t value_at = at + line.size();
    text.replace(value_at, text.find("\r\n", value_at) - value_at, c.value);
    test_support::write_host_file(folder_ / "t.bin!BT.Config", text);
    ClearEvents();
    EXPECT_EQ(engine_.CreateTask(spec), -1) << c.key << "=" << c.value;
    EXPECT_EQ(CountEvents(engine::kNotifyError, "断点持续失败，原因：配置文件不存在，或被改过！"), 1)
        << c.key;
    EXPECT_EQ(test_support::read_host_file(folder_ / "victim.txt"), "keep me") << c.key;
    EXPECT_FALSE(FileThere("victim.txt!BT.Config"));
    // Not blocked: the next start begins afresh and completes.
    ClearEvents();
    EXPECT_EQ(Download(nginx.url("/t.bin"), "t.bin"), engine::kNotifyComplete) << c.key;
    EXPECT_EQ(CountEvents(engine::kNotifyInfo, "正在获取文件大小..."), 1) << c.key;
    EXPECT_EQ(sha256_of(folder_ / "t.bin"), sha256_of(site_ / "t.bin")) << c.key;
    std::filesystem::remove(folder_ / "t.bin");
  }
}

}  // namespace
