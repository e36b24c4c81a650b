// The threads of a task's run and the engine's waits.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/pump_wait.h"
#include "engine/task_table.h"
#include "engine/worker_threads.h"
#include "platform/ui/runtime.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/peer_servers.h"

namespace {

using namespace engine_tests;

TEST_F(EngineTest, PumpWaitServesTheUiThreadAndSleepsElsewhere) {
  bool served = false;
  platform::ui::post_to_ui([&served] { served = true; });
  std::thread elsewhere([] {
    const auto started = std::chrono::steady_clock::now();
    engine::PumpWait(30);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(30));
  });
  elsewhere.join();
  EXPECT_FALSE(served);
  const auto started = std::chrono::steady_clock::now();
  engine::PumpWait(60);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(60));
  EXPECT_TRUE(served);
}

// The default entry is the download run: with no server behind the address, its size probe
// fails and the task ends released.
TEST_F(EngineTest, TheDefaultWorkerEntryIsTheDownloadRun) {
  engine::set_worker_entry(nullptr);
  Initialise();
  const std::string url =
      "http://127.0.0.1:" + std::to_string(test_support::free_local_port()) + "/pack.zip";
  ASSERT_EQ(engine_.CreateTask(SpecFor("a", url)), 1);
  engine::join_task_threads(1, engine::WaitStyle::Plain);
  EXPECT_EQ(runtime_of(1).State, engine::kStateFree);
  EXPECT_EQ(StateEvents().back(),
            (StateEvent{1, 97, WindowsPath("a"), "获取文件大小出错,无法下载,请检查该资源是否有效"}));
}

}  // namespace
