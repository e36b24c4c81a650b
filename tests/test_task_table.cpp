// The task table's records: release, the state changes that race with workers, notifications.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/download_engine.h"
#include "engine/notify.h"
#include "engine/task_table.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace engine_tests;

TEST_F(EngineTest, ReleaseKeepsThreadCountHeadersAndSegmentBounds) {
  Initialise();
  DownloadTaskSpec spec = SpecFor("a");
  spec.ExtraHeaders = "Cookie: a=1";
  ASSERT_EQ(engine_.CreateTask(spec), 1);
  engine::TaskRuntime& runtime = runtime_of(1);
  runtime.Segments.resize(2);
  runtime.Segments[1].Start = 10;
  runtime.Segments[1].End = 19;
  runtime.Segments[1].Done = 4;
  runtime.AlreadySize = 4;
  engine::ReleaseTask(1);
  const DownloadTaskSpec released = spec_of(1);
  EXPECT_EQ(released.Url, "");
  EXPECT_EQ(released.LocatName, "");
  EXPECT_EQ(released.DownUrl, "");
  EXPECT_EQ(released.Size, 0);
  EXPECT_EQ(released.InitThreadCount, 5);
  EXPECT_EQ(released.ExtraHeaders, "Cookie: a=1");
  EXPECT_EQ(runtime.State, engine::kStateFree);
  EXPECT_EQ(runtime.AlreadySize, 0);
  EXPECT_EQ(runtime.Segments[1].Start, 10);
  EXPECT_EQ(runtime.Segments[1].End, 19);
  EXPECT_EQ(runtime.Segments[1].Done, 0);
}

TEST_F(EngineTest, NotificationsOfIdZeroAndOfIdsBeyondTheTableAreDropped) {
  Initialise();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a")), 1);
  ClearEvents();
  engine::NotifyState(0, 98, "x");
  engine::NotifyState(2, 98, "x");
  engine::NotifyState(255, 1, "y");
  engine::NotifyState(1, 7, "z");
  EXPECT_EQ(StateEvents(), (std::vector<StateEvent>{{255, 1, "", "y"}, {1, 7, WindowsPath("a"), "z"}}));
}

// Workers still counted in ActiveThreads take themselves off as they leave; had the release
// zeroed the count under them, it would end below 0 and the progress timer would misjudge the task.
TEST_F(EngineTest, AReleaseLeavesActiveThreadsToTheWorkersItCounts) {
  Initialise();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a")), 1);
  engine::TaskRuntime& runtime = runtime_of(1);
  runtime.ActiveThreads = 2;
  EXPECT_EQ(runtime.ActiveThreads.fetch_sub(1) - 1, 1);
  engine::ReleaseTask(1);  // as the engine does for an error while the other worker still runs
  EXPECT_EQ(runtime.ActiveThreads.fetch_sub(1) - 1, 0);
  EXPECT_EQ(runtime.ActiveThreads, 0);
}

// A pause asked for on the UI thread and worker 1 reporting its accepted request can come at the
// same moment; whichever comes second must not undo the first.
TEST(TaskStateTransitions, APauseIsNeverUndoneByTheReportOfAnAcceptedRequest) {
  struct Case {
    std::int32_t from;
    bool pause_taken;
    std::int32_t after_pause;
    bool downloading_taken;
    std::int32_t after_report;
  };
  const Case cases[] = {
      {engine::kStateStarting, true, engine::kStatePausing, false, engine::kStatePausing},
      {engine::kStateDownloading, true, engine::kStatePausing, false, engine::kStatePausing},
      {engine::kStatePausing, false, engine::kStatePausing, false, engine::kStatePausing},
      {engine::kStateStopping, false, engine::kStateStopping, false, engine::kStateStopping},
      {engine::kStateError, false, engine::kStateError, false, engine::kStateError},
      {engine::kStateFree, false, engine::kStateFree, false, engine::kStateFree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    engine::TaskRuntime runtime;
    runtime.State = c.from;
    EXPECT_EQ(engine::request_pause(runtime), c.pause_taken);
    EXPECT_EQ(runtime.State, c.after_pause);
    EXPECT_EQ(engine::mark_downloading(runtime), c.downloading_taken);
    EXPECT_EQ(runtime.State, c.after_report);
  }
  engine::TaskRuntime starting;
  starting.State = engine::kStateStarting;
  EXPECT_TRUE(engine::mark_downloading(starting));
  EXPECT_EQ(starting.State, engine::kStateDownloading);
}

// Both sides at once, many times: the end state is always the pause.
TEST(TaskStateTransitions, APauseRacingTheReportEndsPaused) {
  for (int round = 0; round < 200; ++round) {
    engine::TaskRuntime runtime;
    runtime.State = engine::kStateStarting;
    std::atomic<bool> go{false};
    std::thread worker([&] {
      while (!go) {
      }
      engine::mark_downloading(runtime);
    });
    go = true;
    engine::request_pause(runtime);
    worker.join();
    ASSERT_EQ(runtime.State, engine::kStatePausing) << "round " << round;
  }
}

}  // namespace
