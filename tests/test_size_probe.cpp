// The file-size probe against our fault server and nginx.
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "engine/size_probe.h"
#include "platform/automation/xmlhttp.h"
#include "platform/ui/runtime.h"
#include "tests/support/peer_servers.h"

using engine::ProbeFileSize;
using engine::ProbeFileSizeCom;
using test_support::caller_lines;
using test_support::FaultServer;
namespace automation = platform::automation;

namespace {

// When all four objects are made uncreatable, ProbeFileSizeCom gives -1 without sending a request,
// and ProbeFileSize turns to its page-access fallback.
const std::vector<std::string> kAllXmlHttp = {"MSXML2.ServerXMLHTTP", "WinHttp.WinHttpRequest.5.1",
                                              "Microsoft.XMLHTTP", "MSXML2.XMLHTTP"};

// A fresh fault server per test keeps requests() empty at the start. TearDown makes every object
// creatable again and resets the model runtime, so one test's settings cannot reach the next.
class SizeProbe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform::ui::init_runtime(platform::ui::Backend::ModelOnly); }
  void TearDown() override {
    automation::set_uncreatable_for_tests({});
    platform::ui::reset_model_runtime();
  }
  FaultServer server_;
};

}  // namespace

// Each query shapes the fault server's answer; com and probe are what the two functions must
// return for it.
TEST_F(SizeProbe, TotalsTable) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const struct {
    const char* query;
    std::int32_t com;    // ProbeFileSizeCom
    std::int32_t probe;  // ProbeFileSize
  } cases[] = {
      {"size=789", 789, 789},
      {"size=789&total=789%20", 789, 789},
      {"size=3&total=2147483647", 2147483647, 2147483647},
      {"size=3&total=*", -1, -1},
      {"size=3&nocr=1", -1, -1},
      {"size=300&norange=1", -1, -1},
      {"size=2", -1, -1},  // the range is cut to "1-1/2"
      // Totals that do not fit: never a positive size. 2^31 keeps its low 32 bits (negative);
      // 2^32 + 789, whose low bits would read as 789, gives the most negative value.
      {"size=3&total=2147483648", -1, kMin},
      {"size=3&total=3000000000", -1, static_cast<std::int32_t>(3000000000u)},
      {"size=3&total=4294968085", -1, kMin},
      {"size=3&total=99999999999999999999999", -1, kMin},
  };
  // ProbeFileSizeCom refuses any total above 2147483647 with -1. ProbeFileSize keeps the low 32
  // bits, so 3000000000 comes out as 3000000000 - 2^32 = -1294967296.
  for (const auto& c : cases) {
    std::string address = server_.url("/file/f?") + c.query;
    std::string referrer = "http://example/page";
    EXPECT_EQ(ProbeFileSizeCom(address, referrer), c.com) << c.query;
    EXPECT_EQ(ProbeFileSize(address, referrer), c.probe) << c.query;
  }
}

TEST_F(SizeProbe, TheAutomationPathSendsTheSevenHeaders) {
  std::string address = server_.url("/file/h?size=789");
  // A blank referrer is sent as "/" and also written back into the caller's string.
  std::string referrer = "  ";
  EXPECT_EQ(ProbeFileSizeCom(address, referrer), 789);
  EXPECT_EQ(referrer, "/");
  EXPECT_EQ(automation::last_created_for_tests(), "MSXML2.ServerXMLHTTP");
  const std::string raw = server_.last_request();
  // The Range asks for bytes 1-2 only; the size comes from the total the server reports, as the
  // table's total= cases show.
  EXPECT_TRUE(raw.starts_with("GET /file/h?size=789 HTTP/1.1\r\n")) << raw;
  EXPECT_EQ(caller_lines(raw),
            "Referer: /\r\nAccept: */*\r\nContent-Type: application/octet-stream\r\nPragma: no-cache\r\n"
            "Cache-Control: no-cache\r\nConnection: Close\r\nRange: bytes=1-2\r\n");
}

TEST_F(SizeProbe, ObjectsAreTriedInOrderAndPageAccessComesLast) {
  std::string address = server_.url("/file/o?size=789");
  std::string referrer = "r";
  automation::set_uncreatable_for_tests({"MSXML2.ServerXMLHTTP"});
  EXPECT_EQ(ProbeFileSizeCom(address, referrer), 789);
  EXPECT_EQ(automation::last_created_for_tests(), "WinHttp.WinHttpRequest.5.1");

  automation::set_uncreatable_for_tests(kAllXmlHttp);
  // With no object creatable the automation path sends nothing, so only the first call's request
  // is on the server.
  EXPECT_EQ(ProbeFileSizeCom(address, referrer), -1);
  const std::size_t before = server_.requests().size();
  EXPECT_EQ(before, 1u);
  EXPECT_EQ(ProbeFileSize(address, referrer), 789);
  ASSERT_EQ(server_.requests().size(), before + 1);
  EXPECT_NE(server_.last_request().find("User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"),
            std::string::npos);
}

TEST_F(SizeProbe, TheFallbackKeepsOneCompletedHeaderTextForBothAttempts) {
  automation::set_uncreatable_for_tests(kAllXmlHttp);
  // The address is given with surrounding blanks and without a scheme; it is written back trimmed
  // and in the form server_.url gives.
  std::string address = "  127.0.0.1:" + std::to_string(server_.port()) + "/file/k?size=789&flaky=1 ";
  std::string referrer = "";
  EXPECT_EQ(ProbeFileSize(address, referrer), 789);
  EXPECT_EQ(address, server_.url("/file/k?size=789&flaky=1"));
  EXPECT_EQ(referrer, "/");
  const std::vector<std::string> requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Both attempts carry this text: no Connection line, unlike the automation path, and
  // Accept-Language added after the Range.
  const std::string completed =
      "Referer: /\r\nAccept: */*\r\nContent-Type: application/octet-stream\r\nPragma: no-cache\r\n"
      "Cache-Control: no-cache\r\nRange: bytes=1-2\r\nAccept-Language: zh-cn\r\n";
  EXPECT_EQ(caller_lines(requests[0]), completed);
  EXPECT_EQ(caller_lines(requests[1]), completed);
}

TEST_F(SizeProbe, ABlankAddressSendsNothing) {
  // Empty and all-blank addresses alike count as no address.
  for (std::string address : {"", "   "}) {
    std::string referrer;
    EXPECT_EQ(ProbeFileSizeCom(address, referrer), -1);
    EXPECT_EQ(ProbeFileSize(address, referrer), -1);
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(SizeProbe, AServerThatIgnoresTheRangeCostsAFewKibNotTheFile) {
  // A gibibyte answered whole to each of the three requests; the probe must hang up early.
  std::string address = server_.url("/file/whole?norange=1&size=1073741824");
  std::string referrer = "r";
  EXPECT_EQ(ProbeFileSize(address, referrer), -1);
  EXPECT_EQ(server_.requests().size(), 3u);
  std::vector<long long> sent;
  // The loop waits up to 400 × 50 ms = 20 s until the server has reported the bytes sent on all
  // three connections.
  for (int i = 0; i < 400 && (sent = server_.body_bytes_sent()).size() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(sent.size(), 3u);
  // What the server got into the sockets, kernel buffers included, before the probe hung up.
  for (long long bytes : sent) EXPECT_LT(bytes, 32ll << 20);
}

TEST_F(SizeProbe, NginxAnswersTheRange) {
  test_support::ScratchFolder root;
  test_support::write_host_file(root / "pack.zip", std::string(123456, 'z'));
  test_support::NginxServer nginx(root.path());
  // The first pass uses the automation objects. The second makes them all uncreatable, so the same
  // range answer is read through the fallback.
  for (bool com : {true, false}) {
    if (!com) automation::set_uncreatable_for_tests(kAllXmlHttp);
    std::string address = nginx.url("/pack.zip");
    std::string referrer = "/";
    EXPECT_EQ(ProbeFileSize(address, referrer), 123456) << com;
  }
}
