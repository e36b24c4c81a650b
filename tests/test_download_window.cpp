/*
 * Tests the download window at three levels: the pure caption helpers, the window with a recording
 * main-window link, and the whole program with a scripted or real engine worker. Progress and
 * state callbacks called from worker threads are only queued, and they reach the controls when
 * `process_pending_events` or `wait_for_events` runs on the window thread. `DownloadWindowTest`
 * snapshots the controls at each link call so the order of completion steps can be checked.
 * `DownloadFromProgramTest` drives the main window until the pack is selected and the download
 * window is shown. `RealDownloadTest` serves a generated pack through nginx and compares the kept
 * file byte for byte.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/catalogue.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "download_window/download_labels.h"
#include "download_window/download_window.h"
#include "engine/task_files.h"
#include "engine/task_table.h"
#include "engine/worker_threads.h"
#include "platform/ui/runtime.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/peer_servers.h"
#include "tests/support/scratch_folder.h"

namespace {

using test_support::MainWindowTest;

// Runs a callback the way the download run does: on a thread of its own.
template <typename Call>
void on_worker_thread(Call call) {
  // The thread is joined before returning, so whatever the callback queued is waiting when the
  // test goes on, but it has not been applied yet.
  std::thread(call).join();
}

// Valid only after `load_download_window` has run, which the fixtures do in their set-up.
const platform::ui::Control& window_control(std::string_view name) {
  return download_window().control(name);
}

// For example, 1048576 + 524288 bytes is 1.5 MiB and rounds up to 2, while 524287 is one byte
// short of half a MiB and gives 0. A negative size rounds away from zero, except that -1 must give
// "0MB".
TEST(DownloadLabels, SizesAreWholeMegabytesRoundedHalfAwayFromZero) {
  const struct {
    std::int32_t bytes;
    const char* caption;
  } cases[] = {
      {0, "0MB"},
      {3 * 1048576, "3MB"},
      {1048576 + 524288, "2MB"},      // 1.5 MiB
      {5 * 1048576 + 524288, "6MB"},  // 5.5 MiB
      {524287, "0MB"},
      {524288, "1MB"},
      {2147483647, "2048MB"},
      {-1, "0MB"},  // a failed size probe; never "-0MB"
      {-(1048576 + 524288), "-2MB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(download_labels::megabytes_caption(c.bytes), c.caption) << c.bytes;
  }
}

// The expected captions follow %g-style formatting. 98765.43 keeps six digits as 98765.4, 1234567
// switches to exponent form, and 1024.0 and 0.0 lose their trailing zeros.
TEST(DownloadLabels, SpeedsKeepSixSignificantDigitsWithoutTrailingZeros) {
  const struct {
    float speed;
    const char* caption;
  } cases[] = {
      {123.456f, "123.456KB/S"},
      {0.0f, "0KB/S"},
      {-1.0f, "-1KB/S"},
      {0.5f, "0.5KB/S"},
      {1024.0f, "1024KB/S"},
      {98765.43f, "98765.4KB/S"},
      {1234567.0f, "1.23457e+06KB/S"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(download_labels::speed_caption(c.speed), c.caption) << c.speed;
  }
}

// The percent is truncated, not rounded, so 99.99 gives 99. Values above 100 clamp to 100, and
// negatives and NaN clamp to 0.
TEST(DownloadLabels, ThePercentIsTruncatedIntoTheBarsRange) {
  const struct {
    float percent;
    int position;
  } cases[] = {{0.0f, 0},     {0.99f, 0},    {42.7f, 42}, {99.99f, 99},
               {100.0f, 100}, {250.0f, 100}, {-3.5f, 0},  {NAN, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(download_labels::progress_position(c.percent), c.position) << c.percent;
  }
}

// The window alone, with a link that records what the window asks of the program.
class DownloadWindowTest : public ::testing::Test {
 protected:
  // A snapshot of what the user could see at the moment a link callback ran. It lets the tests
  // tell which step came before the message box, the label reset or the hiding.
  struct LinkCall {
    std::string what;
    bool download_window_visible;
    std::size_t message_boxes;
    std::string total, received, speed, part1, part3;
    int position;
  };

  // The model-only backend keeps controls and message boxes in memory. The reset clears what an
  // earlier test left behind. The link's callbacks only record, so no real main window takes part.
  void SetUp() override {
    platform::ui::init_runtime(platform::ui::Backend::ModelOnly);
    platform::ui::reset_model_runtime();
    MainWindowLink link;
    link.show = [this] { Record("show"); };
    link.hide = [this] { Record("hide"); };
    link.refresh_selection = [this] { Record("refresh"); };
    connect_main_window(std::move(link));
    load_download_window();
  }
  // An empty link is connected so nothing later calls back into this fixture's recorder once it is
  // gone.
  void TearDown() override {
    connect_main_window({});
    platform::ui::reset_model_runtime();
  }

  // Reads the window's visibility, the number of boxes shown so far, the three label captions,
  // status bar parts 1 and 3, and the bar position.
  void Record(std::string what) {
    calls_.push_back(
        {std::move(what), download_window().visible(),
         platform::ui::recorded_message_boxes().size(), window_control("透明标签_总大小").caption(),
         window_control("透明标签_已下载").caption(), window_control("透明标签_下载速度").caption(),
         window_control("状态条1").part(1), window_control("状态条1").part(3),
         window_control("进度条1").position()});
  }

  std::vector<LinkCall> calls_;
};

// Only the last progress call decides the labels: total 3 MiB gives "3MB", 2 MiB gives "2MB", and
// 66.67 truncates to 66. The earlier 123.456 speed is overwritten by 0. Before processing, the
// initial caption "0 MB" (with a space) is still there.
TEST_F(DownloadWindowTest, WorkerThreadUpdatesReachTheControlsOnTheWindowThreadInOrder) {
  on_worker_thread(
      [] { OnDownloadProgress(1, 3 * 1048576, 1048576 + 524288, 123.456f, 50.5f, -1); });
  on_worker_thread([] { OnDownloadState(1, 98, "", ""); });
  on_worker_thread([] { OnDownloadProgress(1, 3 * 1048576, 2 * 1048576, 0, 66.67f, 0); });
  // Nothing touched the window from the workers.
  EXPECT_EQ(window_control("透明标签_总大小").caption(), "0 MB");
  EXPECT_EQ(window_control("状态条1").part(3), "");

  platform::ui::process_pending_events();
  EXPECT_EQ(window_control("透明标签_总大小").caption(), "3MB");
  EXPECT_EQ(window_control("透明标签_已下载").caption(), "2MB");
  EXPECT_EQ(window_control("透明标签_下载速度").caption(), "0KB/S");
  EXPECT_EQ(window_control("进度条1").position(), 66);
  EXPECT_EQ(window_control("状态条1").part(1), "0KB/S");
  EXPECT_EQ(window_control("状态条1").part(3), "下载错误");
  EXPECT_EQ(window_control("状态条1").part(5), "");  // never written

  // Even a call made on the UI thread is applied only when events are processed. Status part 1
  // takes the sixth argument, here -1, while the speed label takes the fourth.
  OnDownloadProgress(1, 1048576, 0, 0, 0, -1);  // the progress timer's call, on the UI thread
  platform::ui::process_pending_events();
  EXPECT_EQ(window_control("状态条1").part(1), "-1KB/S");
}

// Codes 1 and 5 share a text. Codes not in the map (7, 0, 255) fall back to the same text as 99.
// None of these codes calls the link or opens a box; code 3, absent here, is the completion code
// tested below.
TEST_F(DownloadWindowTest, EveryStateCodeShowsItsTextAndOthersChangeNothing) {
  const struct {
    std::int32_t code;
    const char* text;
  } cases[] = {{1, "正在下载中.."},  {4, "下载暂停.."},        {5, "正在下载中.."},
               {6, "下载停止.."},    {97, "文件大小获取失败"}, {98, "下载错误"},
               {99, "下载等待中.."}, {7, "下载等待中.."},      {0, "下载等待中.."},
               {255, "下载等待中.."}};
  for (const auto& c : cases) {
    on_worker_thread([&c] { OnDownloadState(1, c.code, "Z:\\x.zip", "any message"); });
    platform::ui::process_pending_events();
    EXPECT_EQ(window_control("状态条1").part(3), c.text) << c.code;
  }
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(platform::ui::recorded_message_boxes().empty());
}

// Showing the window makes exactly one link call, hide, and the download window is already visible
// when it happens.
TEST_F(DownloadWindowTest, CompletionHidesRefreshesResetsTellsAndThenShowsTheMainWindow) {
  ShowDownloadWindow();
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].what, "hide");
  EXPECT_TRUE(calls_[0].download_window_visible);  // shown before the main window hides
  calls_.clear();

  // Both calls run on one worker, so the completion steps are queued behind the progress update.
  on_worker_thread([] {
    OnDownloadProgress(1, 3 * 1048576, 3 * 1048576, 512, 100, 512);
    OnDownloadState(1, 3, "Z:\\run\\地图包\\防S2冬季.zip", "下载完毕");
  });
  EXPECT_TRUE(calls_.empty());  // the steps wait for the window thread
  platform::ui::process_pending_events();

  // Traced order: the download window hides, then refresh runs with the completion text and the
  // 3MB label still shown and no box yet. The box follows, the labels return to their initial
  // captions, and only then is show called.
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].what, "refresh");
  EXPECT_FALSE(calls_[0].download_window_visible);
  EXPECT_EQ(calls_[0].message_boxes, 0u);
  EXPECT_EQ(calls_[0].part3, "下载已完成");
  EXPECT_EQ(calls_[0].received, "3MB");  // the labels are reset after the refresh
  EXPECT_EQ(calls_[1].what, "show");
  EXPECT_EQ(calls_[1].message_boxes, 1u);  // the box was dismissed before the main window shows
  EXPECT_FALSE(calls_[1].download_window_visible);
  EXPECT_EQ(calls_[1].total, "0 MB");
  EXPECT_EQ(calls_[1].received, "0 MB");
  EXPECT_EQ(calls_[1].speed, "0/KS");
  EXPECT_EQ(calls_[1].part1, "KB/S");
  EXPECT_EQ(calls_[1].part3, "");
  EXPECT_EQ(calls_[1].position, 0);
  ASSERT_EQ(platform::ui::recorded_message_boxes().size(), 1u);
  EXPECT_EQ(platform::ui::recorded_message_boxes()[0].text, "恭喜您，下载成功 软件界面刷新！");
  EXPECT_EQ(platform::ui::recorded_message_boxes()[0].caption, "温馨提示：");
}

// `request_close` returning false means the window is not destroyed. The main window is shown
// while the download window is still visible, and it is hidden only afterwards.
TEST_F(DownloadWindowTest, ClosingShowsTheMainWindowFirstAndOnlyHides) {
  ShowDownloadWindow();
  calls_.clear();
  EXPECT_FALSE(download_window().request_close());
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].what, "show");
  EXPECT_TRUE(calls_[0].download_window_visible);
  EXPECT_FALSE(download_window().visible());
  // Still loaded: a later completion runs its steps on the hidden window.
  on_worker_thread([] { OnDownloadState(1, 3, "", ""); });
  platform::ui::process_pending_events();
  EXPECT_EQ(platform::ui::recorded_message_boxes().size(), 1u);
}

// Worker 1 as far as the end of its size probe: the task runs under its temporary name, and the
// worker holds it until the task is stopped.
void probed_worker(std::string argument) {
  // The engine passes an argument such as "1,1". `from_chars` stops at the comma, so `id` becomes
  // the task id 1.
  int id = 0;
  std::from_chars(argument.data(), argument.data() + argument.size(), id);
  // The spec is switched to the temporary name and the task is marked downloading before the
  // worker blocks. This makes a later press meet a task that is already running.
  engine::edit_spec(id, [](engine::DownloadTaskSpec& spec) {
    spec.LocatName = engine::temp_name_of(spec.LocatName);
  });
  engine::mark_downloading(engine::runtime_of(id));
  test_support::blocking_worker(std::move(argument));
}

// The program with a backup, the absent pack 爱心峡谷 selected and the download window shown.
class DownloadFromProgramTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ::setenv("MAPSWITCH_PACK_HOST", "127.0.0.1:8089", 1);
    prefix_.set_launcher_path("C:\\LOL\\TCLS\\Client.exe");
    PutInMapPackFolder("默认地图备份.zip");
    StartProgram();
    main_window().click("按钮3");
    ASSERT_EQ(main_window().control("标签8").caption(), "- 未下载 -");
    ASSERT_EQ(main_window().control("按钮11").caption(), "一键下载");
    main_window().click("按钮11");
    ASSERT_TRUE(download_window().visible());
    ASSERT_FALSE(main_window().visible());
  }
  // The program must end first so blocked workers are released, and only then is the default
  // worker entry restored.
  void TearDown() override {
    MainWindowTest::TearDown();  // ends the program, which stops the engine's tasks
    engine::set_worker_entry(nullptr);
    ::unsetenv("MAPSWITCH_PACK_HOST");
  }
};

// The recording worker only notes its argument. The spec handed over carries Size 2048, which the
// engine raises to 20480 before the worker sees it.
TEST_F(DownloadFromProgramTest, StartHandsTheSelectedPackToTheEngineWithFiveThreads) {
  engine::set_worker_entry(test_support::recording_worker);
  download_window().click("按钮1");
  EXPECT_EQ(AppTaskSpec.Url, "http://127.0.0.1:8089/skinvault/Map6.zip");
  EXPECT_EQ(AppTaskSpec.LocatName, map_pack_folder() + "\\爱心峡谷.zip");
  EXPECT_EQ(AppTaskSpec.InitThreadCount, 5);
  EXPECT_EQ(AppTaskSpec.Size, 2048);
  EXPECT_EQ(AppTaskSpec.DownUrl, "");
  EXPECT_EQ(AppTaskSpec.ExtraHeaders, "");
  engine::join_task_threads(1, engine::WaitStyle::Plain);
  EXPECT_EQ(test_support::worker_arguments(), std::vector<std::string>{"1,1"});
  EXPECT_EQ(engine::spec_of(1).Size, 20480);  // raised by the engine
  platform::ui::process_pending_events();
  EXPECT_EQ(window_control("状态条1").part(3), "下载等待中..");
}

TEST_F(DownloadFromProgramTest, ASecondStartOfTheSamePackShowsAnErrorAndLeavesTheRunAlone) {
  engine::set_worker_entry(probed_worker);
  download_window().click("按钮1");
  // Polls for up to 10 s in 5 ms steps until the worker has marked the task downloading.
  for (int waited = 0; waited < 10000 && engine::runtime_of(1).State != engine::kStateDownloading;
       waited += 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(engine::runtime_of(1).State, engine::kStateDownloading);
  platform::ui::process_pending_events();

  download_window().click("按钮1");
  platform::ui::process_pending_events();
  EXPECT_EQ(window_control("状态条1").part(3), "下载错误");
  EXPECT_EQ(AppEngine.GetTaskCount(), 1);
  EXPECT_EQ(engine::runtime_of(1).State, engine::kStateDownloading);
  EXPECT_TRUE(engine::task_threads_alive(1));
  EXPECT_FALSE(engine::runtime_of(1).StopRequested);
}

// No worker is set here. The two callbacks alone carry the program through completion, which
// clears the selected URL and resets the main window's labels.
TEST_F(DownloadFromProgramTest, CompletionBringsBackTheMainWindowWithTheOfficialMap) {
  on_worker_thread([] {
    OnDownloadProgress(1, 3 * 1048576, 3 * 1048576, 300, 100, 300);
    OnDownloadState(1, 3, "", "下载完毕");
  });
  platform::ui::process_pending_events();
  EXPECT_FALSE(download_window().visible());
  EXPECT_TRUE(main_window().visible());
  EXPECT_EQ(SelectedPackUrl, "");
  EXPECT_EQ(main_window().control("标签6").caption(), "官方地图");
  EXPECT_EQ(main_window().control("按钮11").caption(), "一键还原");
  EXPECT_EQ(window_control("透明标签_已下载").caption(), "0 MB");
  EXPECT_EQ(window_control("进度条1").position(), 0);
  ASSERT_EQ(platform::ui::recorded_message_boxes().size(), 1u);
  EXPECT_EQ(platform::ui::recorded_message_boxes()[0].caption, "温馨提示：");
}

// The worker blocks, so the task is still running when the close happens.
TEST_F(DownloadFromProgramTest, ClosingDuringADownloadShowsTheMainWindowAndTheEndStillComes) {
  engine::set_worker_entry(probed_worker);
  download_window().click("按钮1");
  EXPECT_FALSE(download_window().request_close());
  EXPECT_TRUE(main_window().visible());
  EXPECT_FALSE(download_window().visible());
  EXPECT_TRUE(engine::task_threads_alive(1));  // the download goes on
  on_worker_thread([] { OnDownloadState(1, 3, "", "下载完毕"); });
  platform::ui::process_pending_events();
  EXPECT_EQ(platform::ui::recorded_message_boxes().size(), 1u);
  EXPECT_TRUE(main_window().visible());
}

}  // namespace

// The real engine against nginx: the pack arrives whole, however often 开始下载 is pressed.
class RealDownloadTest : public MainWindowTest {
 protected:
  // The pack's bytes follow a fixed formula and its length is not a whole number of MiB. A
  // missing, repeated or misplaced range therefore changes the file that is compared.
  void SetUp() override {
    std::filesystem::create_directories(served_.path() / "skinvault");
    std::string pack(3 * 1048576 + 12345, '\0');
    for (std::size_t i = 0; i < pack.size(); ++i) pack[i] = static_cast<char>((i * 7919) >> 5);
    test_support::write_host_file(served_.path() / "skinvault" / "Map6.zip", pack);
    pack_ = pack;
    nginx_ = std::make_unique<test_support::NginxServer>(served_.path());
    MainWindowTest::SetUp();  // takes nginx off the PATH, so after it started
    ::setenv("MAPSWITCH_PACK_HOST", ("127.0.0.1:" + std::to_string(nginx_->port())).c_str(), 1);
    prefix_.set_launcher_path("C:\\LOL\\TCLS\\Client.exe");
    PutInMapPackFolder("默认地图备份.zip");
    StartProgram();
    main_window().click("按钮3");  // 爱心峡谷, not downloaded
    main_window().click("按钮11");
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    ::unsetenv("MAPSWITCH_PACK_HOST");
  }
  // Serves the window until no download runs and n completion boxes were shown (or a minute).
  void ServeUntilDone(std::size_t boxes) {
    // Waits up to 60 s in 10 ms slices. It stops once enough boxes were shown and no download is
    // running, then spends about half a second more so events still queued are applied.
    for (int waited = 0; waited < 60000; waited += 10) {
      platform::ui::wait_for_events(10);
      if (platform::ui::recorded_message_boxes().size() >= boxes &&
          AppEngine.GetDownloadingCount() == 0) {
        break;
      }
    }
    for (int settle = 0; settle < 50; ++settle) platform::ui::wait_for_events(10);
  }
  // Reads the pack under its final name in the map pack folder.
  std::string Kept() const {
    return test_support::read_host_file(prefix_.map_pack_folder() /
                                        test_support::utf8("爱心峡谷.zip"));
  }

  test_support::ScratchFolder served_;
  std::unique_ptr<test_support::NginxServer> nginx_;
  std::string pack_;
};

TEST_F(RealDownloadTest, OnePressDownloadsThePackAndRefreshesTheMainWindow) {
  download_window().click("按钮1");
  ServeUntilDone(1);
  // `EXPECT_TRUE` is used so a mismatch prints only the kept size, not megabytes of content.
  EXPECT_TRUE(Kept() == pack_) << Kept().size() << " bytes kept";
  EXPECT_TRUE(main_window().visible());
  main_window().click("按钮3");
  EXPECT_EQ(main_window().control("标签8").caption(), "- 已下载 -");
  EXPECT_EQ(main_window().control("按钮11").caption(), "一键修改");
}

// The second press comes before the first task's size probe: it is refused like one after it.
TEST_F(RealDownloadTest, ADoublePressLosesNothing) {
  // Both presses happen before any event is processed. Still only one task exists, and at the end
  // no temporary file with the !BT suffix is left beside the pack.
  download_window().click("按钮1");
  download_window().click("按钮1");
  EXPECT_EQ(AppEngine.GetTaskCount(), 1);
  ServeUntilDone(1);
  EXPECT_TRUE(Kept() == pack_) << Kept().size() << " bytes kept";
  EXPECT_EQ(platform::ui::recorded_message_boxes().size(), 1u);
  EXPECT_FALSE(
      std::filesystem::exists(prefix_.map_pack_folder() / test_support::utf8("爱心峡谷.zip!BT")));
}
