// The share-page refresh of the resume loader: a stored address that came from a share page is
// renewed through the (stand-in) services when its host is no longer the machine's public
// address, and the renewed address is written back into the resume file.
#include "engine/share_page_refresh.h"

#include <gtest/gtest.h>

#include "engine/task_cipher.h"
#include "engine/task_config.h"
#include "engine/worker_threads.h"
#include "platform/files/profile.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/share_services.h"

namespace {

using test_support::ShareServices;
using test_support::StateEvent;

constexpr char kPublicIp[] = "61.152.1.9";
constexpr char kStale[] = "http://10.0.0.1/d/a.zip";
constexpr char kSharePage[] = "http://115.com/file/ab#cd";
const std::string kMirror1 = "http://m1.example.cn/d/a.zip?t=1";
const std::string kMirror2 = "http://m2.example.cn/d/a.zip?t=2";

class SharePageRefreshTest : public test_support::EngineTest {
 protected:
  static void SetUpTestSuite() { services_ = new ShareServices; }
  static void TearDownTestSuite() { delete services_; }
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(services_->running()) << "python3 must be installed";
  }

  std::string ConfigPath() const { return WindowsPath("a.zip!BT.Config"); }
  std::string StoredUrl() const {
    return platform::files::read_profile_string(ConfigPath(), "Task", "Url", "(missing)");
  }

  // The resume file and temporary file of a download of a.zip that stopped half-way.
  void WriteResumeFiles(const std::string& stored_url, const std::string& down_url) {
    ASSERT_TRUE(platform::files::write_profile_strings(
        ConfigPath(), {{"说明", "下载说明", std::string(engine::NoteText)},
                       {"Task", "Url", stored_url},
                       {"Task", "DownUrl", down_url},
                       {"Task", "LocatName", WindowsPath("a.zip!BT")},
                       {"Task", "InitThreadCount", "2"},
                       {"Info", "AlreadyTime", "5"},
                       {"Info", "FileSize", "61440"},
                       {"Info", "AlreadySize", "40960"},
                       {"Info", "Thread1", "20480"},
                       {"Info", "Thread2", "20480"}}));
    PutFile("a.zip!BT", std::string(61440, 'x'));
  }

  // The machine is at kPublicIp, in a telecom network; of the two mirrors only the second is.
  static void ScriptServices(const std::string& third_answer) {
    std::vector<ShareServices::Rule> rules =
        test_support::resolution_rules("abcd", third_answer, {"m2.example.cn", kPublicIp});
    rules.push_back(ShareServices::answer(ShareServices::PublicIp, "/cityjson?ie=gb2312",
                                          test_support::public_ip_answer(kPublicIp)));
    services_->script(rules);
  }

  static std::vector<std::string> ReceivedTargets() {
    std::vector<std::string> targets;
    for (const auto& one : services_->received()) targets.push_back(one.target);
    return targets;
  }

  void ResumeRenewsTheStoredAddress(bool encrypt);

  static ShareServices* services_;
};
ShareServices* SharePageRefreshTest::services_ = nullptr;

TEST_F(SharePageRefreshTest, OnlyShareLinksAreLookedUp) {
  ScriptServices(test_support::mirrors_answer({kMirror1, kMirror2}));
  for (const char* down_url : {"http://127.0.0.1/list.html", "http://115.com/folder/abcd",
                               "http://115.COM/file/abcd", "-1"}) {
    WriteResumeFiles(kStale, down_url);
    EXPECT_EQ(engine::refresh_shared_url(kStale, down_url, ConfigPath()), kStale) << down_url;
    EXPECT_EQ(StoredUrl(), kStale);
  }
  EXPECT_TRUE(services_->received().empty());
}

TEST_F(SharePageRefreshTest, AnAddressOnThePublicAddressStands) {
  ScriptServices(test_support::mirrors_answer({kMirror1, kMirror2}));
  const std::string current = "http://" + std::string(kPublicIp) + "/d/a.zip";
  WriteResumeFiles(current, kSharePage);
  EXPECT_EQ(engine::refresh_shared_url(current, kSharePage, ConfigPath()), current);
  EXPECT_EQ(StoredUrl(), current);
  EXPECT_EQ(ReceivedTargets(), std::vector<std::string>{"/cityjson?ie=gb2312"});
}

// A resume of a download whose stored address is stale renews it as the file keeps addresses.
void SharePageRefreshTest::ResumeRenewsTheStoredAddress(bool encrypt) {
  engine::set_worker_entry(test_support::recording_worker);
  Initialise(encrypt);
  ScriptServices(test_support::mirrors_answer({kMirror1, kMirror2}));
  WriteResumeFiles(encrypt ? engine::EncipherText(kStale, engine::UrlKey()) : kStale, kSharePage);
  ClearEvents();

  ASSERT_EQ(engine_.CreateTask(SpecFor("a.zip", "http://127.0.0.1/client.zip")), 1);
  EXPECT_EQ(StateEvents(),
            (std::vector<StateEvent>{{1, 1, WindowsPath("a.zip!BT"), "正在启动断点续传下载..."}}));
  engine::join_task_threads(1, engine::WaitStyle::Plain);
  const std::string stored = StoredUrl();
  if (encrypt) {
    EXPECT_EQ(stored, engine::EncipherText(kMirror2, engine::UrlKey()));
  } else {
    EXPECT_EQ(stored, kMirror2);
  }
  // The public address, its class, the three resolver exchanges with the pick code of the page
  // (its "#" dropped), and one lookup per mirror up to the first telecom one.
  EXPECT_EQ(ReceivedTargets(),
            (std::vector<std::string>{
                "/cityjson?ie=gb2312", test_support::location_target(kPublicIp),
                test_support::resolver_first_target("abcd"), "/default/index.php",
                "/ed/index.php?ct=1", test_support::location_target("m1.example.cn"),
                test_support::location_target("m2.example.cn")}));
}

TEST_F(SharePageRefreshTest, AStaleAddressIsRenewedAndWrittenBack) {
  ResumeRenewsTheStoredAddress(false);
}

TEST_F(SharePageRefreshTest, AStaleAddressIsRenewedAndWrittenBackEnciphered) {
  ResumeRenewsTheStoredAddress(true);
}

// The address "-1" that a failed resolution leaves cannot be resumed from; the resume file goes
// with it, so that the next start of the same target begins afresh instead of failing for ever.
TEST_F(SharePageRefreshTest, AFailedResolutionFailsTheResumeAndLeavesNoResumeFileBehind) {
  Initialise();
  ScriptServices(test_support::mirrors_answer({}));
  WriteResumeFiles(kStale, kSharePage);
  EXPECT_EQ(engine_.CreateTask(SpecFor("a.zip", "http://127.0.0.1/client.zip")), -1);
  ASSERT_FALSE(StateEvents().empty());
  EXPECT_EQ(StateEvents().back().text, "断点持续失败，原因：配置文件不存在，或被改过！");
  EXPECT_EQ(StoredUrl(), "(missing)");
  EXPECT_TRUE(FileThere("a.zip!BT"));
}

}  // namespace
