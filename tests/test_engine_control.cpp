// Pausing, continuing, stopping and deleting a task, and the reads they rest on.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/download_engine.h"
#include "engine/task_table.h"
#include "engine/worker_threads.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace engine_tests;

// Threads of this process, as the kernel counts them.
int process_threads() {
  // This reads the Linux /proc file for this process; stoi skips the blanks after "Threads:", and
  // -1 comes back when no such line is found.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

TEST_F(EngineTest, CountsAndValidity) {
  Initialise();
  EXPECT_FALSE(engine_.IsTaskValid(1));
  ASSERT_EQ(engine_.CreateTask(SpecFor("a")), 1);
  ASSERT_EQ(engine_.CreateTask(SpecFor("b")), 2);
  // Only task 2 is set to downloading, so GetDownloadingCount must count states rather than
  // created tasks.
  runtime_of(2).State = engine::kStateDownloading;
  EXPECT_EQ(engine_.GetTaskCount(), 2);
  EXPECT_EQ(engine_.GetDownloadingCount(), 1);

  struct Case {
    std::int32_t state;
    bool valid, running;
  };
  // States 0, 2, 98 and 99 are both valid and running, 4 and 6 are valid but not running, and 90
  // is neither.
  const Case cases[] = {{0, true, true},  {2, true, true},  {4, true, false}, {6, true, false},
                        {90, false, false}, {98, true, true}, {99, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    runtime_of(1).State = c.state;
    EXPECT_EQ(engine_.IsTaskValid(1), c.valid);
    EXPECT_EQ(engine_.IsTaskRunning(1), c.running);
  }
  ClearEvents();
  // Ids 0 and 3 (never created) are refused without any event, while 255 is reported with task id
  // 255 and code 98.
  EXPECT_FALSE(engine_.IsTaskRunning(0));
  EXPECT_FALSE(engine_.IsTaskValid(0));
  EXPECT_FALSE(engine_.IsTaskValid(3));
  EXPECT_TRUE(StateEvents().empty());
  EXPECT_FALSE(engine_.IsTaskValid(255));
  EXPECT_EQ(StateEvents(), (std::vector<StateEvent>{{255, 98, "", "任务ID错误！"}}));
}

TEST_F(EngineTest, PauseTask) {
  Initialise();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a")), 1);
  const std::string path = WindowsPath("a");
  ClearEvents();
  // The first call moves the task to pausing (event 7). The second finds it no longer running,
  // still returns true and reports paused (event 4).
  EXPECT_TRUE(engine_.PauseTask(1));  // running (starting)
  EXPECT_EQ(runtime_of(1).State, engine::kStatePausing);
  EXPECT_TRUE(engine_.PauseTask(1));  // not running: reported paused again
  EXPECT_EQ(StateEvents(), (std::vector<StateEvent>{{1, 7, path, "暂停中..."},
                                                    {1, 4, path, "下载被暂停"}}));
  engine::ReleaseTask(1);
  ClearEvents();
  // Once the task is released, or for an id that was never created, PauseTask returns false and
  // stays silent.
  EXPECT_FALSE(engine_.PauseTask(1));
  EXPECT_FALSE(engine_.PauseTask(2));
  EXPECT_TRUE(StateEvents().empty());
}

TEST_F(EngineTest, StopTaskOnATaskThatIsNotRunningChangesNothing) {
  Initialise();
  EXPECT_EQ(engine_.StopAllTasks(), 0);
  ASSERT_EQ(engine_.CreateTask(SpecFor("a")), 1);
  engine::edit_spec(1, [](DownloadTaskSpec& spec) { spec.LocatName += "!BT"; });
  PutFile("a!BT");
  // While the task is pausing, StopTask returns true but leaves its state, its temporary file and
  // the event list untouched.
  runtime_of(1).State = engine::kStatePausing;
  ClearEvents();
  EXPECT_TRUE(engine_.StopTask(1));
  EXPECT_EQ(runtime_of(1).State, engine::kStatePausing);
  EXPECT_TRUE(FileThere("a!BT"));
  EXPECT_TRUE(StateEvents().empty());
  EXPECT_FALSE(engine_.StopTask(0));
  EXPECT_FALSE(engine_.StopTask(255));
  EXPECT_EQ(StateEvents(), (std::vector<StateEvent>{{255, 98, "", "任务ID错误！"}}));
}

TEST_F(EngineTest, StoppingATaskWhoseWorkerIsBlockedReturnsPromptlyAndLeavesNoThread) {
  engine::set_worker_entry(test_support::blocking_worker);
  Initialise();
  // A first thread can bring helper threads of the runtime along (ThreadSanitizer starts one):
  // count after they exist.
  std::thread([] {}).join();
  const int threads_before = process_threads();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a")), 1);
  engine::edit_spec(1, [](DownloadTaskSpec& spec) { spec.LocatName += "!BT"; });
  PutFile("a!BT");
  PutFile("a!BT.Config");
  runtime_of(1).State = engine::kStateDownloading;
  // The blocking worker is the one extra thread; without the stop it would never end.
  EXPECT_EQ(process_threads(), threads_before + 1);
  const std::string path = WindowsPath("a!BT");
  ClearEvents();

  const auto started = std::chrono::steady_clock::now();
  // The stop must return within a second even though the worker blocks, and must leave no thread
  // behind, no temporary or config file, the task free, one progress event and a stop event with
  // code 6.
  EXPECT_TRUE(engine_.StopTask(1));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));

  EXPECT_EQ(runtime_of(1).LiveThreads, 0);
  EXPECT_TRUE(runtime_of(1).Threads.empty());
  EXPECT_EQ(process_threads(), threads_before);
  EXPECT_FALSE(FileThere("a!BT"));
  EXPECT_FALSE(FileThere("a!BT.Config"));
  EXPECT_EQ(runtime_of(1).State, engine::kStateFree);
  EXPECT_EQ(ProgressEvents().size(), 1u);
  EXPECT_EQ(StateEvents(), (std::vector<StateEvent>{{1, 6, path, "下载被停止！"}}));
}

TEST_F(EngineTest, StopAllTasksVisitsEveryId) {
  engine::set_worker_entry(test_support::blocking_worker);
  Initialise();
  for (const char* name : {"a", "b", "c"}) ASSERT_GE(engine_.CreateTask(SpecFor(name)), 1);
  engine::ReleaseTask(2);  // a worker that completed on its own; its thread may still be there
  // The count is 3 although task 2 was released beforehand, so every id is visited whatever its
  // state.
  EXPECT_EQ(engine_.StopAllTasks(), 3);
  for (int id = 1; id <= 3; ++id) EXPECT_EQ(runtime_of(id).State, engine::kStateFree);
  EXPECT_EQ(runtime_of(1).LiveThreads, 0);
  EXPECT_EQ(runtime_of(3).LiveThreads, 0);
}

TEST_F(EngineTest, DeleteTaskFiles) {
  Initialise();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a")), 1);
  engine::edit_spec(1, [](DownloadTaskSpec& spec) { spec.LocatName += "!BT"; });
  PutFile("a!BT");
  PutFile("a!BT.Config");
  EXPECT_TRUE(engine_.DeleteTaskFiles(1));
  EXPECT_FALSE(FileThere("a!BT"));
  EXPECT_FALSE(FileThere("a!BT.Config"));
  // With both files already gone the second call returns false, as it does for id 2, which was
  // never created.
  EXPECT_FALSE(engine_.DeleteTaskFiles(1));  // nothing left to delete
  EXPECT_FALSE(engine_.DeleteTaskFiles(2));
}

TEST_F(EngineTest, ContinueCompletesThePauseAndResumesUnderTheSameId) {
  engine::set_worker_entry(test_support::recording_worker);
  Initialise();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a.zip", "http://127.0.0.1/a.zip")), 1);
  // Waiting for the recording worker started by CreateTask to finish ensures its run does not race
  // the edits below.
  engine::join_task_threads(1, engine::WaitStyle::Plain);
  // As worker 1 leaves it once the size is known and the file made.
  engine::edit_spec(1, [](DownloadTaskSpec& spec) { spec.LocatName += "!BT"; });
  // 61440 bytes make three blocks of 20480, and segment 0 has one whole block done.
  PutFile("a.zip!BT", std::string(61440, 'x'));
  engine::TaskRuntime& runtime = runtime_of(1);
  runtime.FileSize = 61440;
  runtime.AlreadySize = 20480;
  runtime.Segments[0].Done = 20480;  // one whole block
  EXPECT_TRUE(engine_.PauseTask(1));
  const std::string temp = WindowsPath("a.zip!BT");
  ClearEvents();

  EXPECT_TRUE(engine_.ContinueTask(1));
  // Continue first finishes the pause (event 4), then reports the restart (5) and the resume start
  // (1).
  EXPECT_EQ(StateEvents(), (std::vector<StateEvent>{{1, 4, temp, "下载被暂停"},
                                                    {1, 5, temp, "继续下载,启动中..."},
                                                    {1, 1, temp, "正在启动断点续传下载..."}}));
  engine::join_task_threads(1, engine::WaitStyle::Plain);
  EXPECT_EQ(test_support::worker_arguments(), (std::vector<std::string>{"1,1"}));
  // The task is back in starting under id 1 with FileSize and the segment's 20480 done bytes kept,
  // so the resume carries on from there.
  EXPECT_EQ(runtime.State, engine::kStateStarting);
  EXPECT_EQ(runtime.FileSize, 61440);
  EXPECT_EQ(runtime.Segments[0].Done, 20480);
  EXPECT_EQ(spec_of(1).Url, "http://127.0.0.1/a.zip");
}

TEST_F(EngineTest, ContinueFailsWhenTheTemporaryFileIsGone) {
  Initialise();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a.zip")), 1);
  engine::edit_spec(1, [](DownloadTaskSpec& spec) { spec.LocatName += "!BT"; });
  runtime_of(1).State = engine::kStatePausing;
  ClearEvents();
  // With no temporary file on disk, Continue fails, reports why with code 98 and releases the
  // task, so a second call finds nothing to continue.
  EXPECT_FALSE(engine_.ContinueTask(1));
  const std::string temp = WindowsPath("a.zip!BT");
  EXPECT_EQ(StateEvents(),
            (std::vector<StateEvent>{{1, 4, temp, "下载被暂停"},
                                     {1, 98, temp, "继续下载失败，原因：文件不存在，可能被删除了！"}}));
  EXPECT_EQ(runtime_of(1).State, engine::kStateFree);
  EXPECT_FALSE(engine_.ContinueTask(1));  // released
}

TEST_F(EngineTest, ContinueOnARunningTaskHasNothingToDo) {
  Initialise();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a.zip")), 1);
  ClearEvents();
  // A task that is still starting counts as running, so Continue returns true without events,
  // while id 7, never created, returns false.
  EXPECT_TRUE(engine_.ContinueTask(1));
  EXPECT_TRUE(StateEvents().empty());
  EXPECT_FALSE(engine_.ContinueTask(7));
}

}  // namespace
