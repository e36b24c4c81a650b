// The threads of a task's run and the engine's waits.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/pump_wait.h"
#include "engine/task_table.h"
#include "engine/worker_threads.h"
#include "platform/ui/runtime.h"
#include "tests/support/engine_fixture.h"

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

TEST_F(EngineTest, TheDefaultWorkerEntryFailsTheTaskPlainly) {
  engine::set_worker_entry(nullptr);
  Initialise();
  ASSERT_EQ(engine_.CreateTask(SpecFor("a")), 1);
  engine::join_task_threads(1, engine::WaitStyle::Plain);
  EXPECT_EQ(runtime_of(1).State, engine::kStateFree);
  EXPECT_EQ(StateEvents().back(),
            (StateEvent{1, 98, WindowsPath("a"), "下载线程不可用,无法下载"}));
}

}  // namespace
