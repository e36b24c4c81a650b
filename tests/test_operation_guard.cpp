// One rule for operations that arrive while another one waits: refused on the same thread and on
// the engine's own workers, waiting their turn elsewhere.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/download_engine.h"
#include "engine/task_table.h"
#include "engine/worker_threads.h"
#include "platform/ui/runtime.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace engine_tests;

// The outer call reuses an entry whose last thread is still there and serves window events while
// it waits; a click handled meanwhile calls CreateTask again on the same thread.
TEST_F(EngineTest, ACreateTaskNestedInAnotherOnesWaitIsRefusedInsteadOfWaitingForEver) {
  engine::set_worker_entry(test_support::blocking_worker);
  Initialise();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a")), 1);
  engine::ReleaseTask(1);
  static std::int32_t nested_result = 0;
  platform::ui::post_to_ui([this] { nested_result = engine_.CreateTask(SpecFor("b")); });
  platform::ui::post_to_ui([] { runtime_of(1).StopRequested = true; });
  EXPECT_EQ(engine_.CreateTask(SpecFor("c")), 1);
  EXPECT_EQ(nested_result, -1);
  EXPECT_EQ(engine_.GetTaskCount(), 1);
  EXPECT_EQ(engine_.CreateTask(SpecFor("d")), 2);  // the guard is free again
}

// The reported case: ContinueTask deciphers the resume file's address with window events served
// between the digits; a click served there stops the task and creates another one. Had those
// run, the new task would have taken id 1 and the rest of the load would have overwritten it.
TEST_F(EngineTest, OperationsAskedForWhileContinueWaitsAreRefusedAndTheContinueCompletes) {
  engine::set_worker_entry(test_support::recording_worker);
  Initialise(/*encrypt_url=*/true);
  ASSERT_EQ(engine_.CreateTask(SpecFor("a.zip", "http://127.0.0.1/a.zip")), 1);
  engine::join_task_threads(1, engine::WaitStyle::Plain);
  engine::edit_spec(1, [](DownloadTaskSpec& spec) { spec.LocatName += "!BT"; });
  PutFile("a.zip!BT", std::string(4096, 'x'));
  runtime_of(1).FileSize = 4096;
  ASSERT_TRUE(engine_.PauseTask(1));

  static bool stopped = true;
  static std::int32_t created = 0;
  static int served = 0;
  stopped = true;
  created = 0;
  served = 0;
  // Posted now, served inside ContinueTask at its first wait.
  platform::ui::post_to_ui([this] {
    ++served;
    stopped = engine_.StopTask(1);
    created = engine_.CreateTask(SpecFor("b.zip"));
  });
  ClearEvents();
  EXPECT_TRUE(engine_.ContinueTask(1));
  engine::join_task_threads(1, engine::WaitStyle::Plain);

  EXPECT_EQ(served, 1);
  EXPECT_FALSE(stopped);
  EXPECT_EQ(created, -1);
  EXPECT_EQ(engine_.GetTaskCount(), 1);
  EXPECT_EQ(runtime_of(1).State, engine::kStateStarting);
  EXPECT_EQ(spec_of(1).LocatName, WindowsPath("a.zip!BT"));
  EXPECT_EQ(spec_of(1).Url, "http://127.0.0.1/a.zip");
  EXPECT_TRUE(FileThere("a.zip!BT"));
  EXPECT_EQ(test_support::worker_arguments(), (std::vector<std::string>{"1,1"}));
  for (const StateEvent& event : StateEvents()) EXPECT_NE(event.code, 98) << event.text;
  EXPECT_EQ(engine_.CreateTask(SpecFor("b.zip")), 2);  // refused then, free now
}

// Waits until the test lets it go; stop requests do not hurry it.
std::atomic<bool> let_worker_go{false};
void lingering_worker(std::string) {
  while (!let_worker_go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A client thread of its own does not run in the middle of an operation of the UI thread: it
// waits until that one has ended, then runs on the record as the first one left it.
TEST_F(EngineTest, AnOperationFromAnotherThreadWaitsForTheOneInProgress) {
  engine::set_worker_entry(lingering_worker);
  let_worker_go = false;
  Initialise();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a")), 1);
  std::atomic<bool> stop_is_waiting{false};
  std::int32_t other_result = 0;
  std::thread other([&] {
    while (!stop_is_waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    other_result = engine_.CreateTask(SpecFor("b"));
  });
  // Served inside StopTask's wait for the lingering worker.
  platform::ui::post_to_ui([&] { stop_is_waiting = true; });
  platform::ui::post_to_ui([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    let_worker_go = true;
  });
  EXPECT_TRUE(engine_.StopTask(1));
  other.join();

  // The stop finished task 1 before the other thread's CreateTask looked at the table, which then
  // found id 1 free.
  EXPECT_EQ(other_result, 1);
  const std::vector<StateEvent> events = StateEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1], (StateEvent{1, 6, WindowsPath("a"), "下载被停止！"}));
  EXPECT_EQ(events[2], (StateEvent{1, 99, WindowsPath("b"), "任务启动中,任务ID：1"}));
  engine::join_task_threads(1, engine::WaitStyle::Plain);
}

// The operation in progress may be waiting for the very worker that asks, so a worker is never
// made to wait: its call is refused.
engine::DownloadEngine* engine_under_test = nullptr;
DownloadTaskSpec spec_from_worker;
std::atomic<std::int32_t> worker_result{0};
void worker_calling_the_engine(std::string) {
  worker_result = engine_under_test->CreateTask(spec_from_worker);
}

TEST_F(EngineTest, OperationsAskedForOnAWorkerThreadAreRefused) {
  engine_under_test = &engine_;
  spec_from_worker = SpecFor("b");  // a task that could start, were the call not refused
  worker_result = 0;
  engine::set_worker_entry(worker_calling_the_engine);
  Initialise();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a")), 1);
  engine::join_task_threads(1, engine::WaitStyle::Plain);
  EXPECT_EQ(worker_result, -1);
  EXPECT_EQ(engine_.GetTaskCount(), 1);
  engine_under_test = nullptr;
}

}  // namespace
