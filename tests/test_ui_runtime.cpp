// The window runtime's loop in the model-only backend: posts from any thread, in posting order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "platform/ui/runtime.h"

namespace {

class UiRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::init_runtime(platform::ui::Backend::ModelOnly);
    platform::ui::reset_model_runtime();
  }
  void TearDown() override { platform::ui::reset_model_runtime(); }
};

// A post that waits serves the queue from inside; the posts made before its own must still come
// first, or a window's updates from worker threads would show out of order.
TEST_F(UiRuntimeTest, APostThatWaitsStillSeesEarlierPostsRunFirst) {
  std::string order;
  platform::ui::post_to_ui([&order] {
    order += "A";
    platform::ui::post_to_ui([&order] { order += "C"; });
    platform::ui::wait_for_events(20);
    platform::ui::process_pending_events();
  });
  platform::ui::post_to_ui([&order] { order += "B"; });
  platform::ui::process_pending_events();
  platform::ui::process_pending_events();
  EXPECT_EQ(order, "ABC");
}

TEST_F(UiRuntimeTest, PostsFromOtherThreadsRunInPostingOrder) {
  std::string order;
  std::thread poster([&order] {
    for (char c = 'a'; c <= 'z'; ++c) platform::ui::post_to_ui([&order, c] { order += c; });
  });
  poster.join();
  platform::ui::process_pending_events();
  EXPECT_EQ(order, "abcdefghijklmnopqrstuvwxyz");
}

// A post that posts itself again is served on the next round, not in a loop that never returns.
TEST_F(UiRuntimeTest, APostThatPostsAgainDoesNotKeepTheCallerForEver) {
  int runs = 0;
  std::function<void()> again = [&] {
    ++runs;
    platform::ui::post_to_ui(again);
  };
  platform::ui::post_to_ui(again);
  platform::ui::process_pending_events();
  EXPECT_EQ(runs, 1);
  platform::ui::process_pending_events();
  EXPECT_EQ(runs, 2);
}

}  // namespace
