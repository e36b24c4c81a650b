// The address lookups and the share-link resolution against stand-ins of the four services on
// 127.0.0.1 (tests/support/share_services.py), answering in the services' own formats. What the
// stand-ins received is checked byte for byte.
#include "web/share_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/environment.h"
#include "tests/support/share_services.h"
#include "web/address_lookup.h"

namespace {

using test_support::ShareServices;
using Rule = ShareServices::Rule;
using test_support::kFileRecord;
using test_support::kFirstResolverAnswer;
using test_support::kStorageAnswerAsForm;
using test_support::location_answer;
using test_support::location_target;
using test_support::mirrors_answer;
using test_support::public_ip_answer;
using test_support::resolver_first_target;

const std::string kFormType = "application/x-www-form-urlencoded";
const std::string kTelecom = location_answer(true);  // 电信
const std::string kUnicom = location_answer(false);  // 联通

class ShareLinkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { services_ = new ShareServices; }
  static void TearDownTestSuite() { delete services_; }
  void SetUp() override { ASSERT_TRUE(services_->running()) << "python3 must be installed"; }

  // Rules for a full resolution of pick_code. third is the resolver's last answer, and the hosts
  // listed in telecom are those whose location lookup comes back as telecom, which is what the
  // mirror-choice cases depend on.
  static std::vector<Rule> resolution(const std::string& pick_code, const std::string& third,
                                      const std::vector<std::string>& telecom = {}) {
    return test_support::resolution_rules(pick_code, third, telecom);
  }

  // Only the location lookups, in the order made, so a test can check which hosts were looked up
  // without the other services' requests.
  static std::vector<std::string> looked_up() {
    std::vector<std::string> targets;
    for (const auto& one : services_->received(ShareServices::IpLocation))
      targets.push_back(one.target);
    return targets;
  }

  // Created in SetUpTestSuite and deleted in TearDownTestSuite; it is null outside the suite's
  // run.
  static ShareServices* services_;
};
ShareServices* ShareLinkTest::services_ = nullptr;

TEST_F(ShareLinkTest, PublicIpLookupReadsAddressAndCity) {
  services_->script({ShareServices::answer(ShareServices::PublicIp, "/cityjson?ie=gb2312",
                                           public_ip_answer("61.152.1.9"))});
  // Starting from "old" shows that the city is assigned on success, not appended to.
  std::string city = "old";
  EXPECT_EQ(web::PublicIpLookup(&city), "61.152.1.9");
  EXPECT_EQ(city, "上海市");
  EXPECT_EQ(web::PublicIpLookup(), "61.152.1.9") << "the city output is optional";
  // Two calls give two GETs: the call without a city output still queries the service.
  const auto received = services_->received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].method, "GET");
  EXPECT_EQ(received[0].target, "/cityjson?ie=gb2312");
}

TEST_F(ShareLinkTest, IspClassLookupSortsByTheDecodedAnswer) {
  // The third answer is unreadable bytes and the fourth rule closes without answering; both must
  // come out as kIspOther.
  services_->script({
      ShareServices::answer(ShareServices::IpLocation, location_target("1.1.1.1"), kTelecom),
      ShareServices::answer(ShareServices::IpLocation, location_target("2.2.2.2"), kUnicom),
      ShareServices::answer(ShareServices::IpLocation, location_target("3.3.3.3"), "\x81\x30<>{{"),
      {ShareServices::IpLocation, location_target("4.4.4.4"), "close", ""},
  });
  std::string network, region;
  EXPECT_EQ(web::IspClassLookup("1.1.1.1", &network, &region), web::kIspTelecom);
  EXPECT_EQ(network, "电信");
  EXPECT_EQ(region, "中国上海上海");
  // Without a region output the call must still work and still fill the network name.
  EXPECT_EQ(web::IspClassLookup("2.2.2.2", &network), web::kIspOther);
  EXPECT_EQ(network, "联通");
  EXPECT_EQ(web::IspClassLookup("3.3.3.3", &network, &region), web::kIspOther) << "garbage";
  // Garbage clears both outputs to "" instead of leaving the previous call's values in them.
  EXPECT_EQ(network, "");
  EXPECT_EQ(region, "");
  EXPECT_EQ(web::IspClassLookup("4.4.4.4"), web::kIspOther) << "no answer";
  // Failed lookups are made too, each once, in call order.
  EXPECT_EQ(looked_up(),
            (std::vector<std::string>{location_target("1.1.1.1"), location_target("2.2.2.2"),
                                      location_target("3.3.3.3"), location_target("4.4.4.4")}));
}

TEST_F(ShareLinkTest, ResolutionSendsEachAnswerOnAsTheNextRequest) {
  services_->script(resolution("abc123", mirrors_answer({"http://cdn1.example.cn/d/1/a.zip?t=1"})));
  std::string name, extension;
  EXPECT_EQ(web::ResolveShareLink("http://115.com/file/abc123", 1, &name, &extension),
            "http://cdn1.example.cn/d/1/a.zip?t=1")
      << "escaped slashes come out plain";
  EXPECT_EQ(name, "地图包.zip");
  EXPECT_EQ(extension, ".zip");

  // The chain runs in order. First a GET to the resolver carries the pick code. The resolver's
  // answer is then posted unchanged to storage, and the storage answer goes back to the resolver
  // as a form. Last comes one location lookup per mirror host.
  const auto received = services_->received();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0].service, ShareServices::Resolver);
  EXPECT_EQ(received[0].method, "GET");
  EXPECT_EQ(received[0].target, resolver_first_target("abc123"));
  EXPECT_EQ(received[0].body, "");

  EXPECT_EQ(received[1].service, ShareServices::Storage);
  EXPECT_EQ(received[1].method, "POST");
  EXPECT_EQ(received[1].target, "/default/index.php");
  EXPECT_EQ(received[1].body, kFirstResolverAnswer) << "the first answer goes on unchanged";
  EXPECT_EQ(received[1].content_type, kFormType);
  EXPECT_EQ(received[1].content_length, static_cast<long>(kFirstResolverAnswer.size()));

  EXPECT_EQ(received[2].service, ShareServices::Resolver);
  EXPECT_EQ(received[2].method, "POST");
  EXPECT_EQ(received[2].target, "/ed/index.php?ct=1");
  EXPECT_EQ(received[2].body, kStorageAnswerAsForm)
      << "the storage answer as a form, closing quote kept";
  EXPECT_EQ(received[2].content_type, kFormType);
  EXPECT_EQ(received[2].content_length, static_cast<long>(kStorageAnswerAsForm.size()));

  EXPECT_EQ(received[3].service, ShareServices::IpLocation);
  EXPECT_EQ(received[3].target, location_target("cdn1.example.cn")) << "one mirror, one lookup";
}

TEST_F(ShareLinkTest, ChoosesTheFirstMirrorOfThePreferredClassElseTheLast) {
  const std::string m1 = "http://m1.example.cn/f", m2 = "http://m2.example.cn/f",
                    m3 = "http://m3.example.cn/f";
  // telecom lists the hosts classed as telecom. lookups is the exact list of hosts looked up,
  // which shows that the search stops at the first match.
  struct Case {
    const char* what;
    std::vector<std::string> mirrors;
    std::vector<std::string> telecom;
    web::IspClass preferred;
    std::string expected;
    std::vector<std::string> lookups;
  } cases[] = {
      {"one mirror, whatever its class", {m1}, {}, 1, m1, {"m1.example.cn"}},
      {"only the second preferred",
       {m1, m2, m3},
       {"m2.example.cn"},
       1,
       m2,
       {"m1.example.cn", "m2.example.cn"}},
      {"none preferred: the last",
       {m1, m2, m3},
       {},
       1,
       m3,
       {"m1.example.cn", "m2.example.cn", "m3.example.cn"}},
      {"class 0 counts as 1",
       {m1, m2, m3},
       {"m2.example.cn"},
       0,
       m2,
       {"m1.example.cn", "m2.example.cn"}},
      {"class 2 preferred",
       {m1, m2, m3},
       {"m1.example.cn"},
       2,
       m2,
       {"m1.example.cn", "m2.example.cn"}},
      {"no mirror", {}, {}, 1, "-1", {}},
      {"an https mirror", {"https://m1.example.cn/f"}, {}, 1, "-1", {""}},
  };
  // With preference 1 the first telecom mirror wins: m2, after looking up m1 and m2. With
  // preference 2 the first non-telecom mirror wins: m2 when only m1 is telecom. With no match
  // every mirror is looked up and the last, m3, is returned. An empty list or an https mirror
  // gives "-1"; the https mirror's host goes to the lookup as empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round scripts the services again, so received() holds only this round's requests.
    services_->script(resolution("code9", mirrors_answer(c.mirrors), c.telecom));
    std::string name = "kept", extension = "kept";
    EXPECT_EQ(web::ResolveShareLink("code9", c.preferred, &name, &extension), c.expected);
    // A result of "-1" leaves name and extension untouched, which is why they start as "kept"; on
    // success they are overwritten.
    if (c.expected == "-1") {
      EXPECT_EQ(name, "kept");
      EXPECT_EQ(extension, "kept");
    }
    std::vector<std::string> expected_lookups;
    for (const std::string& host : c.lookups) expected_lookups.push_back(location_target(host));
    EXPECT_EQ(looked_up(), expected_lookups);
  }
}

// ResolveShareCode reports a resolution without mirrors as "", where ResolveShareLink gives "-1".
TEST_F(ShareLinkTest, ResolveShareCodeGivesEmptyWithoutMirror) {
  services_->script(resolution("code9", mirrors_answer({})));
  std::string name = "kept";
  EXPECT_EQ(web::ResolveShareCode(1, "code9", &name), "");
}

TEST_F(ShareLinkTest, PickCodeComesFromTheLinkOrIsTheTextItself) {
  struct Case {
    std::string text, pick_code;
  } cases[] = {
      {"http://115.com/file/abc123", "abc123"},
      {"http://115.com/file/ab#c123", "abc123"},  // the first "#" goes
      {"abc123", "abc123"},
      {"http://other.example/file/xyz", "http://other.example/file/xyz"},  // no share link
  };
  // A share link gives the text after "/file/" with its first "#" removed. A bare code is used as
  // it stands, and so is a link to any other host.
  for (const Case& c : cases) {
    services_->script(resolution(c.pick_code, mirrors_answer({"http://m.example.cn/f"})));
    EXPECT_EQ(web::ResolveShareLink(c.text, 1), "http://m.example.cn/f") << c.text;
    const auto resolver = services_->received(ShareServices::Resolver);
    ASSERT_FALSE(resolver.empty());
    EXPECT_EQ(resolver[0].target, resolver_first_target(c.pick_code)) << c.text;
  }
}

TEST_F(ShareLinkTest, FileNameNeedsExactlyOneFileRecord) {
  const std::string other_record =
      R"("FileSize":"5","FileName":"b.rar","Sha1":"0BEEC7B5EA3F0FDBC95D0DD47F3C5BC275DA8A34")";
  struct Case {
    std::string records, name, extension;
  } cases[] = {
      {kFileRecord, "地图包.zip", ".zip"},
      {R"("FileSize":"5","FileName":"a\u0020b.7z","Sha1":"x")", "a b.7z", ".7z"},
      {kFileRecord + "," + other_record, "", ""},  // two records: no name
      {"\"x\":1", "", ""},
  };
  for (const Case& c : cases) {
    services_->script(resolution("code9", mirrors_answer({"http://m.example.cn/f"}, c.records)));
    std::string name = "kept", extension = "kept";
    EXPECT_EQ(web::ResolveShareLink("code9", 1, &name, &extension), "http://m.example.cn/f");
    EXPECT_EQ(name, c.name) << c.records;
    EXPECT_EQ(extension, c.extension) << c.records;
  }
}

// A hostile resolver answer costs bounded time: only the first ten mirrors are looked up (the last
// of them is taken when none is preferred), file records are matched in one pass, and a body is
// cut at a few hundred KiB.
TEST_F(ShareLinkTest, AHostileResolverAnswerCostsBoundedTime) {
  std::vector<std::string> many;
  // None of these hosts is telecom, so only m0 to m9 are looked up, and m9, the tenth, is returned
  // as the last one looked up.
  for (int i = 0; i < 2000; ++i) many.push_back("http://m" + std::to_string(i) + ".example.cn/f");
  // Many records that begin and none that goes on to a file name; one Sha1 field at the end.
  std::string unclosed;
  while (unclosed.size() < 150'000) unclosed += R"("FileSize":"1",)";
  unclosed += R"("Sha1":"x")";
  // 1 << 20 bytes of padding come before the data array, so once the body is cut no mirror is left
  // to see: "-1" and no lookups.
  const std::string padded = R"({"state":true,"pad":")" + std::string(1 << 20, 'x') +
                             R"(","data":[{"Url":"http:\/\/m1.example.cn\/f"}],)" + kFileRecord + "}";
  struct Case {
    const char* what;
    std::string third;
    std::string expected;
    std::size_t lookups;
    // Where the count of lookups does not show the bound, the time does: the record pattern once
    // took 19 s on these 150 KB. A loaded machine under a sanitizer takes seconds for the rest.
    bool timed;
  } cases[] = {
      {"2,000 mirrors, none preferred", mirrors_answer(many), "http://m9.example.cn/f", 10, false},
      {"150 KB of file records that never go on", mirrors_answer({"http://m1.example.cn/f"}, unclosed),
       "http://m1.example.cn/f", 1, true},
      {"the mirrors behind 1 MiB of padding", padded, "-1", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    services_->script(resolution("code9", c.third));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(web::ResolveShareLink("code9", 1), c.expected);
    if (c.timed) {
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    EXPECT_EQ(looked_up().size(), c.lookups);
  }
}

TEST_F(ShareLinkTest, ServicesThatAreDownOrAnswerGarbageGiveTheFailureResults) {
  services_->script({
      {ShareServices::PublicIp, "*", "garbage", "HTTP/9 ???\r\n\r\n"},
      {ShareServices::Resolver, "*", "garbage", "\xFF\xFE garbage"},
      {ShareServices::Storage, "*", "close", ""},
  });
  std::string city = "old";
  EXPECT_EQ(web::PublicIpLookup(&city), "");
  // On failure the city is cleared, not left as "old".
  EXPECT_EQ(city, "");
  std::string name = "kept";
  EXPECT_EQ(web::ResolveShareLink("code9", 1, &name), "-1");
  EXPECT_EQ(name, "kept");
  // The chain goes on with empty answers (garbage reads as none): the form of nothing is nothing.
  const auto received = services_->received();
  // The public address, the resolver GET, a storage POST with an empty body and a resolver POST
  // with an empty body: a bad answer does not stop the chain.
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[2].service, ShareServices::Storage);
  EXPECT_EQ(received[2].body, "");
  EXPECT_EQ(received[3].target, "/ed/index.php?ct=1");
  EXPECT_EQ(received[3].body, "");

  const std::string saved = std::getenv("MAPSWITCH_SHARE_RESOLVER_HOST");
  test_support::set_environment("MAPSWITCH_SHARE_RESOLVER_HOST",
                                ("127.0.0.1:" + std::to_string(test_support::free_local_port())).c_str());
  EXPECT_EQ(web::ResolveShareLink("code9", 1), "-1") << "resolver down";
  test_support::set_environment("MAPSWITCH_SHARE_RESOLVER_HOST", saved.c_str());
}

TEST_F(ShareLinkTest, AStalledServiceEndsInTheTimeOut) {
  services_->script({{ShareServices::PublicIp, "*", "stall", "45"}});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(web::PublicIpLookup(), "");
  // The internet layer gives up after 30 s without data; the bound only catches a hang.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(44));
}

}  // namespace
