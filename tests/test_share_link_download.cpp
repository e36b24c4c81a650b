// A download from a share page, end to end through mapswitch-dl: interrupted once, resumed after the
// machine's public address changed. The resume renews the stored address through the (stand-in)
// services and the file completes byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/build_folder.h"
#include "tests/support/peer_servers.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/share_services.h"

namespace {

using test_support::ShareServices;

constexpr int kSize = 3'000'000;
constexpr int kSecondSegment = kSize / 2;  // two workers: the second segment starts here
constexpr char kPublicIp[] = "61.152.1.9";
constexpr char kSharePage[] = "http://115.com/file/ab#cd";

// The fault server's file: byte i is i % 251.
bool holds_the_served_file(const std::filesystem::path& file) {
  const std::string bytes = test_support::read_host_file(file);
  if (bytes.size() != static_cast<std::size_t>(kSize)) return false;
  for (int i = 0; i < kSize; ++i) {
    if (static_cast<unsigned char>(bytes[i]) != i % 251) return false;
  }
  return true;
}

int run_downloader(const std::string& url, const std::filesystem::path& file) {
  const std::string command = (test_support::build_folder() / "mapswitch-dl").string() +
                              " -q -n 2 -b 20480 -e '" + kSharePage + "' '" + url + "' '" +
                              file.string() + "' 2>&1";
  int status = -1;
  test_support::run_command(command, &status);
  return status;
}

TEST(ShareLinkDownload, AResumeAfterThePublicAddressChangedRenewsTheAddressAndCompletes) {
  ShareServices services;
  ASSERT_TRUE(services.running()) << "python3 must be installed";
  test_support::FaultServer server;
  test_support::ScratchFolder folder;
  const std::filesystem::path file = folder.path() / "pack.zip";
  // The second segment is cut off after 100,000 bytes, once: its resumed range starts later, as
  // blocks of 20 KiB (not the client's default) have counted most of those bytes.
  const std::string url = server.url("/file/pack.zip?size=" + std::to_string(kSize) +
                                     "&reset=100000&cut_from=" + std::to_string(kSecondSegment));

  // First run: the second worker's connection breaks; the task ends in error, resumable.
  services.script({});
  EXPECT_EQ(run_downloader(url, file), 1);
  ASSERT_TRUE(std::filesystem::exists(file.string() + "!BT.Config"));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(services.received().empty());  // a fresh start looks nothing up

  // The machine now has another public address than the stored address's host: the same command
  // renews the address through the services, then completes the file.
  std::vector<ShareServices::Rule> rules = test_support::resolution_rules(
      "abcd", test_support::mirrors_answer({"http://m1.example.cn/d/a.zip?t=1",
                                            "http://m2.example.cn/d/a.zip?t=2"}),
      {"m2.example.cn", kPublicIp});
  rules.push_back(ShareServices::answer(ShareServices::PublicIp, "/cityjson?ie=gb2312",
                                        test_support::public_ip_answer(kPublicIp)));
  services.script(rules);
  EXPECT_EQ(run_downloader(url, file), 0);
  EXPECT_TRUE(holds_the_served_file(file));
  EXPECT_FALSE(std::filesystem::exists(file.string() + "!BT.Config"));
  std::vector<std::string> targets;
  for (const ShareServices::Received& one : services.received()) targets.push_back(one.target);
  EXPECT_EQ(targets, (std::vector<std::string>{
                         "/cityjson?ie=gb2312", test_support::location_target(kPublicIp),
                         test_support::resolver_first_target("abcd"), "/default/index.php",
                         "/ed/index.php?ct=1", test_support::location_target("m1.example.cn"),
                         test_support::location_target("m2.example.cn")}));
}

}  // namespace
