// Starting a download: initialisation, CreateTask with its checks and its resume-or-fresh
// decision, the table's ids, StartTask.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/download_engine.h"
#include "engine/task_operations.h"
#include "engine/task_table.h"
#include "engine/worker_threads.h"
#include "platform/ui/runtime.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace engine_tests;

void other_progress(std::int32_t, std::int32_t, std::int32_t, float, float, float) {}
void other_state(std::int32_t, std::int32_t, std::string_view, std::string_view) {}

TEST_F(EngineTest, InitialisationNeedsBothCallbacksAndOnlyTheFirstCallCounts) {
  EXPECT_EQ(engine_.BT_初始化(window_, nullptr, other_state), 0);
  EXPECT_EQ(engine_.BT_初始化(window_, other_progress, nullptr), 0);
  EXPECT_EQ(engine::current_state_callback(), nullptr);

  Initialise();
  EXPECT_EQ(engine_.BT_初始化(window_, other_progress, other_state, true), 1);
  EXPECT_NE(engine::current_state_callback(), other_state);
  EXPECT_FALSE(engine::EncryptUrl());

  // One timer was set, and Shutdown removes it.
  EXPECT_TRUE(engine_.Shutdown(window_));
  EXPECT_FALSE(engine_.Shutdown(window_));
  EXPECT_EQ(engine_.BT_初始化(window_, other_progress, other_state, true), 1);
  EXPECT_EQ(engine::current_state_callback(), other_state);
  EXPECT_TRUE(engine::EncryptUrl());
}

TEST_F(EngineTest, CreateTaskBeforeInitialisationShowsTheHint) {
  EXPECT_EQ(engine_.CreateTask(SpecFor("a.zip")), -1);
  ASSERT_EQ(platform::ui::recorded_message_boxes().size(), 1u);
  EXPECT_EQ(platform::ui::recorded_message_boxes()[0].text,
            "请选用 BT_初始化() 命令进行初始化后才能下载");
  EXPECT_EQ(platform::ui::recorded_message_boxes()[0].caption, "友情提醒");
  EXPECT_EQ(engine_.GetTaskCount(), 0);
}

TEST_F(EngineTest, ShutdownEmptiesTheTableAndLetsRunningThreadsGoWithTheirFiles) {
  engine::set_worker_entry(test_support::blocking_worker);
  Initialise();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a.zip")), 1);
  engine::edit_spec(1, [](DownloadTaskSpec& spec) { spec.LocatName += "!BT"; });
  PutFile("a.zip!BT");
  EXPECT_TRUE(engine_.Shutdown(window_));
  EXPECT_EQ(engine_.GetTaskCount(), 0);
  EXPECT_TRUE(FileThere("a.zip!BT"));
}

TEST_F(EngineTest, AddressCheck) {
  struct Case {
    const char* url;
    std::int32_t result;
  };
  const Case cases[] = {
      {"http://ab", -2},          // 9 characters
      {"http://a.b", 1},          // 10 characters
      {"http://a.b//c.zip", -2},  // a second "//" behind the scheme's
      {"ftp://a//b.zip", -2},     // "//" starting at character 8
      {"http:a//bcde.zip", 1},    // "//" starting at character 7 is the scheme's place
      {"https://a.b/c.zip", 1},   // https with no further "//"
      {"https://a.b/c//d.zip", -2},
  };
  Initialise();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    ClearEvents();
    const std::int32_t id = engine_.CreateTask(SpecFor("a.zip", c.url));
    if (c.result == -2) {
      EXPECT_EQ(id, -2);
      EXPECT_EQ(StateEvents(), (std::vector<StateEvent>{{255, 98, "", "下载地址有误"}}));
    } else {
      ASSERT_GE(id, 1);
      engine::ReleaseTask(id);
    }
  }
}

TEST_F(EngineTest, PathIsBusyOnlyOnceItsTaskIsPastTheSizeProbe) {
  Initialise();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a.zip")), 1);
  EXPECT_FALSE(engine_.IsPathInUse(WindowsPath("a.zip")));  // task 1 is still probing
  // Yet a second task for the file is refused: the two runs would share one temporary file.
  ClearEvents();
  EXPECT_EQ(engine_.CreateTask(SpecFor("a.zip")), -3);
  EXPECT_EQ(StateEvents(), (std::vector<StateEvent>{{255, 98, "", "此任务正在下载中"}}));
  EXPECT_EQ(engine_.GetTaskCount(), 1);
  engine::edit_spec(1, [](DownloadTaskSpec& spec) { spec.LocatName += "!BT"; });
  ClearEvents();
  EXPECT_TRUE(engine_.IsPathInUse(WindowsPath("a.zip")));
  EXPECT_FALSE(engine_.IsPathInUse(WindowsPath("A.zip")));  // exact case
  EXPECT_EQ(engine_.CreateTask(SpecFor("a.zip")), -3);
  EXPECT_EQ(StateEvents(), (std::vector<StateEvent>{{255, 98, "", "此任务正在下载中"}}));
}

// Worker 1 appends "!BT" to LocatName at a moment of its own; the check for a second task of the
// same file must see the task under one name or the other, never under neither.
TEST_F(EngineTest, AClaimIsSeenWhileWorkerOneAppendsTheSuffix) {
  Initialise();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a.zip")), 1);
  const std::string target = WindowsPath("a.zip");
  std::atomic<bool> done{false};
  std::thread renamer([&] {
    while (!done) {
      engine::edit_spec(1, [&](DownloadTaskSpec& spec) { spec.LocatName = target + "!BT"; });
      std::this_thread::yield();
      engine::edit_spec(1, [&](DownloadTaskSpec& spec) { spec.LocatName = target; });
      std::this_thread::yield();
    }
  });
  int missed = 0;
  for (int i = 0; i < 200000; ++i) missed += !engine::operations::is_claimed(target);
  done = true;
  renamer.join();
  EXPECT_EQ(missed, 0);
}

TEST_F(EngineTest, TheCopyIsNormalised) {
  struct Case {
    std::int32_t size;
    std::uint8_t threads;
    const char* down_url;
    std::int32_t want_size;
    std::uint8_t want_threads;
    const char* want_down_url;
  };
  const Case cases[] = {
      {2048, 0, "   ", 20480, 3, "/"},
      {10240, 5, "", 10240, 5, "/"},
      {10239, 9, "\xA1\xA1 ", 20480, 5, "/"},  // ideographic space counts as blank
      {65536, 1, "http://a/b", 65536, 1, "http://a/b"},
      // A block is allocated whole by each worker, and the resume file's loader refuses larger
      // ones: the largest it takes is the most a task gets.
      {16 << 20, 5, "/", 16 << 20, 5, "/"},
      {(16 << 20) + 1, 5, "/", 16 << 20, 5, "/"},
      {0x7fffffff, 5, "/", 16 << 20, 5, "/"},
  };
  Initialise();
  for (const Case& c : cases) {
    DownloadTaskSpec spec = SpecFor("a.zip");
    spec.Size = c.size;
    spec.InitThreadCount = c.threads;
    spec.DownUrl = c.down_url;
    spec.ExtraHeaders = "X-A: 1";
    const std::int32_t id = engine_.CreateTask(spec);
    ASSERT_GE(id, 1);
    const DownloadTaskSpec copy = spec_of(id);
    EXPECT_EQ(copy.Size, c.want_size);
    EXPECT_EQ(copy.InitThreadCount, c.want_threads);
    EXPECT_EQ(copy.DownUrl, c.want_down_url);
    EXPECT_EQ(copy.ExtraHeaders, "X-A: 1");
    EXPECT_EQ(copy.Url, spec.Url);
    EXPECT_EQ(runtime_of(id).State, engine::kStateStarting);
    engine::ReleaseTask(id);
  }
}

TEST_F(EngineTest, ReleasedIdsAreReusedLowestFirstWithoutGrowingTheTable) {
  Initialise();
  for (int expected = 1; expected <= 3; ++expected) {
    EXPECT_EQ(engine_.CreateTask(SpecFor("f" + std::to_string(expected))), expected);
  }
  engine::runtime_of(2).FileSize = 77;
  engine::ReleaseTask(3);
  engine::ReleaseTask(2);
  EXPECT_EQ(engine_.FindFreeTask(), 2);
  EXPECT_EQ(engine_.CreateTask(SpecFor("g")), 2);
  EXPECT_EQ(engine_.GetTaskCount(), 3);
  EXPECT_EQ(spec_of(2).LocatName, WindowsPath("g"));
  EXPECT_EQ(runtime_of(2).FileSize, 0);
  EXPECT_EQ(engine_.CreateTask(SpecFor("h")), 3);
  EXPECT_EQ(engine_.FindFreeTask(), -1);
}

TEST_F(EngineTest, AFullTableRefusesWithItsOwnText) {
  Initialise();
  for (int id = 1; id <= engine::kMaxTasks; ++id) {
    ASSERT_EQ(engine_.CreateTask(SpecFor("f" + std::to_string(id))), id);
  }
  ClearEvents();
  EXPECT_EQ(engine_.CreateTask(SpecFor("one-more")), -1);
  EXPECT_EQ(StateEvents(),
            (std::vector<StateEvent>{{255, 98, "", "任务数量已达上限(254个),无法创建新任务"}}));
  EXPECT_EQ(engine_.GetTaskCount(), engine::kMaxTasks);
}

// The target itself stays: the finished download is renamed over it.
TEST_F(EngineTest, AFreshStartDeletesEveryLeftoverAndKeepsTheTarget) {
  struct Case {
    bool target, temp, config;
  };
  const Case cases[] = {{true, true, false}, {false, false, true}, {true, false, false}};
  Initialise();
  for (const Case& c : cases) {
    if (c.target) PutFile("a.zip");
    if (c.temp) PutFile("a.zip!BT");
    if (c.config) PutFile("a.zip!BT.Config");
    ClearEvents();
    const std::int32_t id = engine_.CreateTask(SpecFor("a.zip"));
    ASSERT_EQ(id, 1);
    EXPECT_EQ(FileThere("a.zip"), c.target);
    // The run's claim on its temporary file is an empty file, until the run writes or ends.
    EXPECT_EQ(std::filesystem::file_size(HostPath("a.zip!BT")), 0u);
    EXPECT_FALSE(FileThere("a.zip!BT.Config"));
    EXPECT_EQ(StateEvents(),
              (std::vector<StateEvent>{{1, 99, WindowsPath("a.zip"), "任务启动中,任务ID：1"}}));
    engine::ReleaseTask(id);
    EXPECT_FALSE(FileThere("a.zip!BT")) << "a claim that nothing was written to leaves nothing";
    std::filesystem::remove(HostPath("a.zip"));
  }
}

TEST_F(EngineTest, StartTaskRunsWorkerOneOnTheTaskWithItsArgument) {
  engine::set_worker_entry(test_support::recording_worker);
  Initialise();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a")), 1);
  engine::join_task_threads(1, engine::WaitStyle::Plain);
  ASSERT_EQ(engine_.CreateTask(SpecFor("b")), 2);
  engine::join_task_threads(2, engine::WaitStyle::Plain);
  EXPECT_EQ(test_support::worker_arguments(), (std::vector<std::string>{"1,1", "2,1"}));
}

TEST_F(EngineTest, StartTaskLeavesARunWithLiveThreadsAlone) {
  engine::set_worker_entry(test_support::blocking_worker);
  Initialise();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a")), 1);
  engine_.StartTask(1);
  EXPECT_EQ(runtime_of(1).LiveThreads, 1);
  ClearEvents();
  engine_.StartTask(0);
  engine_.StartTask(9);
  EXPECT_TRUE(StateEvents().empty());  // ids beyond the table are not told to anybody
  engine_.StartTask(255);
  EXPECT_EQ(StateEvents(), (std::vector<StateEvent>{{255, 98, "", "任务ID错误！ - 10000"}}));
}

}  // namespace
