// A worker's segment against servers that answer wrongly: more than the range, coded bytes,
// another file's total, a byte a second. Nothing that is not the file's own is ever written
// or counted, and every such run ends so that the next one can complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "engine/download_engine.h"
#include "engine/pump_wait.h"
#include "engine/range_request.h"
#include "engine/run_texts.h"
#include "engine/task_table.h"
#include "platform/files/profile.h"
#include "tests/support/download_fixture.h"
#include "tests/support/peer_servers.h"

using namespace engine_tests;
using test_support::FaultServer;

namespace {

constexpr int kSize = 3 * 1024 * 1024;
constexpr int kSegment = kSize / 5;  // five workers: the last segment takes the 3 left over

std::string file_query(int size = kSize) { return "/file/t?size=" + std::to_string(size); }

TEST(RangeHeaders, IdentityIsAskedForUnlessTheCallerChoseACoding) {
  struct Case {
    const char* extra;
    bool identity_added;
  };
  for (const Case& c : {Case{"", true}, Case{"X-A: 1\r\n", true},
                        Case{"Accept-Encoding: gzip\r\n", false},
                        Case{"X-A: 1\r\naccept-encoding: br\r\n", false},
                        Case{"X-Accept-Encoding: gzip\r\n", true}}) {
    const std::string block = engine::range_header_block(c.extra, "", 0, 9);
    EXPECT_EQ(block.find("Accept-Encoding: identity\r\n") != std::string::npos, c.identity_added)
        << c.extra;
    EXPECT_NE(block.find(c.extra), std::string::npos) << "the caller's lines go out as they are";
  }
}

TEST(RangeHeaders, CodedLongerOrOtherFilesAnswersAreNotTheRange) {
  using engine::RangeAnswer;
  struct Case {
    int status;
    const char* lines;
    RangeAnswer expected;
  };
  for (const Case& c : {
           Case{206, "Content-Range: bytes 100-199/1000\r\nContent-Length: 100\r\n", RangeAnswer::Accepted},
           Case{206, "Content-Range: bytes 100-199/1000\r\nContent-Encoding: identity\r\n", RangeAnswer::Accepted},
           Case{206, "Content-Range: bytes 100-199/1000\r\nContent-Encoding: gzip\r\n", RangeAnswer::Refused},
           Case{206, "Content-Range: bytes 100-199/1000\r\ncontent-encoding: br\r\n", RangeAnswer::Refused},
           Case{206, "Content-Range: bytes 100-199/1000\r\nContent-Length: 65636\r\n", RangeAnswer::Refused},
           Case{206, "Content-Range: bytes 100-199/2000\r\n", RangeAnswer::RemoteChanged},
           Case{206, "Content-Range: bytes 100-199/999\r\n", RangeAnswer::RemoteChanged},
           Case{416, "Content-Range: bytes */150\r\n", RangeAnswer::RemoteChanged},
           Case{416, "Content-Range: bytes */1000\r\n", RangeAnswer::Refused},
           Case{206, "Content-Range: bytes 100-199/*\r\n", RangeAnswer::Refused},
       }) {
    const std::string headers = "HTTP/1.1 " + std::to_string(c.status) + " X\r\n" + c.lines + "\r\n";
    EXPECT_EQ(engine::check_range_answer(c.status, headers, 100, 199, 1000, false), c.expected)
        << c.lines;
  }
}

class SegmentTransfer : public DownloadRun {
 protected:
  // The temporary file's bytes; "" when there is none.
  std::string TempBytes(const std::string& name) const {
    return FileThere(name + "!BT") ? test_support::read_host_file(folder_ / (name + "!BT")) : "";
  }
  // The finished file matches the server's pattern of size bytes.
  void ExpectPattern(const std::string& name, int size = kSize) {
    write_pattern_file(site_ / "expected", static_cast<std::size_t>(size));
    EXPECT_EQ(sha256_of(folder_ / name), sha256_of(site_ / "expected")) << name;
  }
};

// A segment answered with bytes past its end (0xFF, never a byte of the file): the worker that
// reads up to that end (the segment's own, or a helper that took over its back) fails, nothing
// lands past the segment, and the next run completes the file.
TEST_F(SegmentTransfer, AnAnswerLongerThanTheRangeIsAnErrorAndWritesNothingPastIt) {
  FaultServer server;
  struct Case {
    int segment_start;
    const char* fault;
  };
  for (const Case& c : {Case{kSegment, "&over=65536"}, Case{4 * kSegment, "&over=65536"},
                        Case{kSegment, "&over=65536&bigcl=1"},
                        Case{4 * kSegment, "&over=65536&bigcl=1"}}) {
    const std::string name = "over" + std::to_string(c.segment_start) + c.fault;
    ClearEvents();
    const int segment_end = c.segment_start == 4 * kSegment ? kSize - 1 : c.segment_start + kSegment - 1;
    const std::string cut = "&cut_to=" + std::to_string(segment_end) + c.fault;
    EXPECT_EQ(Download(server.url(file_query() + cut), name), engine::kNotifyError) << name;
    EXPECT_FALSE(FileThere(name)) << name;
    const std::string bytes = TempBytes(name);
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(kSize)) << name;
    EXPECT_EQ(bytes.find('\xff'), std::string::npos) << "written past the segment: " << name;
    ClearEvents();
    EXPECT_EQ(Download(server.url(file_query()), name), engine::kNotifyComplete) << name;
    ExpectPattern(name);
  }
}

// A range sent gzip-coded is not written at all; resumed plainly, the file is right.
TEST_F(SegmentTransfer, ACodedAnswerIsAnErrorAndNothingOfItIsWritten) {
  FaultServer server;
  const std::string cut = "&cut_from=" + std::to_string(kSegment) + "&gzip=1";
  EXPECT_EQ(Download(server.url(file_query() + cut), "gz.bin"), engine::kNotifyError);
  EXPECT_NE(server.requests().back().find("Accept-Encoding: identity\r\n"), std::string::npos);
  const std::string bytes = TempBytes("gz.bin");
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kSize));
  // A worker that was done may have taken over the back of that segment with a good answer of
  // its own; what is there is either nothing or the file's own bytes, never the coded ones.
  for (int at = kSegment; at < 2 * kSegment; ++at) {
    const char byte = bytes[static_cast<std::size_t>(at)];
    ASSERT_TRUE(byte == '\0' || byte == static_cast<char>(at % 251))
        << "the coded answer was written at byte " << at;
  }
  EXPECT_EQ(platform::files::read_profile_string(WindowsPath("gz.bin!BT.Config"), "Info",
                                                 "Thread2", ""),
            "0");
  EXPECT_EQ(Download(server.url(file_query()), "gz.bin"), engine::kNotifyComplete);
  ExpectPattern("gz.bin");
}

// A total other than the size the run began with is another file: the run ends as for a 200 to
// If-Range, leaves nothing behind, and the next start begins afresh.
TEST_F(SegmentTransfer, AnotherTotalIsAChangedRemoteFile) {
  FaultServer server;
  const std::string changed(engine::texts::kRemoteChanged);
  struct Case {
    const char* label;
    std::string first_run;   // "" for no first run
    std::string second_run;  // the run that meets the other total
    int final_size;
  };
  const std::string reset = "&cut_from=" + std::to_string(kSegment) + "&reset=" + std::to_string(2 * kBlock);
  for (const Case& c : {
           Case{"a 206 naming another total", "",
                file_query() + "&cut_from=" + std::to_string(kSegment) + "&total=999999", kSize},
           Case{"a resume file of another size", file_query() + reset, file_query(kSize + 5000),
                kSize + 5000},
       }) {
    const std::string name = std::string("t") + std::to_string(c.final_size) + ".bin";
    if (!c.first_run.empty()) {
      EXPECT_EQ(Download(server.url(c.first_run), name), engine::kNotifyError) << c.label;
      ASSERT_TRUE(FileThere(name + "!BT.Config")) << c.label;
    }
    ClearEvents();
    EXPECT_EQ(Download(server.url(c.second_run), name), engine::kNotifyError) << c.label;
    EXPECT_GE(CountEvents(engine::kNotifyError, changed), 1) << c.label;
    EXPECT_FALSE(Leftovers(name)) << c.label;
    ClearEvents();
    EXPECT_EQ(Download(server.url(file_query(c.final_size)), name), engine::kNotifyComplete)
        << c.label;
    EXPECT_EQ(CountEvents(engine::kNotifyInfo, "正在获取文件大小..."), 1) << "afresh: " << c.label;
    ExpectPattern(name, c.final_size);
  }
}

// A byte a second keeps the no-byte time-out from firing; averaging under the least speed over
// the measured time is a stall all the same.
TEST_F(SegmentTransfer, ADripIsAStall) {
  FaultServer server;
  engine::set_range_timeouts({.connect_ms = 10000, .idle_ms = 30000, .slow_ms = 2000});
  const std::string url = server.url(file_query() + "&cut_from=0&drip=" + std::to_string(kBlock + 10));
  DownloadTaskSpec spec = SpecFor("drip.bin", url);
  spec.Size = kBlock;
  const std::int32_t id = engine_.CreateTask(spec);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(WaitReleased(id, 30000)) << "a dripping segment never ends";
  EXPECT_EQ(LastCode(), engine::kNotifyError);
  ClearEvents();
  EXPECT_EQ(Download(server.url(file_query()), "drip.bin"), engine::kNotifyComplete);
  ExpectPattern("drip.bin");
}

// A pause in the middle of a block that fills a byte a second is honoured at once; the resume
// file counts only whole blocks that are in the file, and the resumed file is right.
TEST_F(SegmentTransfer, APauseIsHonouredInTheMiddleOfABlock) {
  FaultServer server;
  const std::string url = server.url(file_query() + "&cut_from=0&drip=" + std::to_string(kBlock + 10));
  DownloadTaskSpec spec = SpecFor("pause.bin", url);
  spec.Size = kBlock;
  const std::int32_t id = engine_.CreateTask(spec);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(WaitForEvent(engine::kNotifyInfo, "请求数据成功，线程ID：5"));
  // The others are done, and have taken over all of segment 1 but its block in flight.
  engine::TaskRuntime& runtime = runtime_of(id);
  for (int waited = 0; waited < 30000 && runtime.ActiveThreads != 1; waited += 10) engine::PumpWait(10);
  ASSERT_EQ(runtime.ActiveThreads.load(), 1);
  engine::PumpWait(1500);  // worker 1 now waits inside its second block
  EXPECT_TRUE(engine_.PauseTask(static_cast<std::uint8_t>(id)));
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitReleased(id, 5000)) << "the pause waits for a block that fills a byte a second";
  RecordProperty("pause_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - asked)
                                                  .count()));
  EXPECT_EQ(CountEvents(engine::kNotifyPaused, "下载被暂停"), 1);
  EXPECT_EQ(platform::files::read_profile_string(WindowsPath("pause.bin!BT.Config"), "Info",
                                                 "Thread1", ""),
            std::to_string(kBlock))
      << "only the whole block is counted";
  ClearEvents();
  EXPECT_EQ(Download(server.url(file_query()), "pause.bin"), engine::kNotifyComplete);
  ExpectPattern("pause.bin");
}

}  // namespace
