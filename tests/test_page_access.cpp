// Page access and address splitting, checked from what real servers received.
#include <gtest/gtest.h>

#include "platform/inet/inet.h"
#include "platform/ui/runtime.h"
#include "tests/support/peer_servers.h"
#include "web/page_access.h"

using test_support::caller_lines;
using test_support::FaultServer;
using web::网页_访问;

namespace {

// The default Accept line expected whenever the caller's header text has none. It is compared byte
// for byte.
constexpr std::string_view kAcceptLine =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";

std::string authority(const FaultServer& server) { return "127.0.0.1:" + std::to_string(server.port()); }

class PageAccess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform::ui::init_runtime(platform::ui::Backend::ModelOnly); }
  // Resetting after each test keeps one test's recorded message boxes and posted events away from
  // the next.
  void TearDown() override { platform::ui::reset_model_runtime(); }
  FaultServer server_;
};

}  // namespace

// Each row pins the lowercased host, the port as read from the text, the path with its query and
// fragment, whether TLS is used and the port a connection uses. A port text that is not a number
// gives port 0, and the service port falls back to 80.
TEST(Address, SplitsAddressesIntoHostPortAndPath) {
  const struct {
    const char* address;
    const char* host;
    int port;
    const char* path;
    bool secure;
    int service_port;
  } cases[] = {
      {"http://Www.Example.COM:8080/p/a?x=1#frag", "www.example.com", 8080, "/p/a?x=1#frag", false, 8080},
      {"http://host", "host", 80, "/", false, 80},
      {"http://host:81", "host", 81, "/", false, 81},
      {"host:99/path", "host", 99, "/path", false, 99},
      // The scheme in any letter case: the size probe and the workers must reach the same place.
      {"HTTP://Host/x", "host", 80, "/x", false, 80},
      {"Http://host:81/x", "host", 81, "/x", false, 81},
      {"HTTPS://Host:8443/x", "host", 0, "/x", true, 8443},
      {"hTTps://host/", "host", 0, "/", true, 443},
      {"http://host:abc/", "host", 0, "/", false, 80},
      // The port text of a "https://" address is lost, as the splitting always did; the
      // connection takes TLS and the real port from the two calls behind.
      {"https://host/x", "host", 0, "/x", true, 443},
      {"https://Host:8443/x?y", "host", 0, "/x?y", true, 8443},
      {"http://h/地图包/Map2.zip", "h", 80, "/地图包/Map2.zip", false, 80},
      {"http://tp:8/x", "tp", 8, "/x", false, 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web::AddressHost(c.address), c.host) << c.address;
    EXPECT_EQ(web::AddressPort(c.address), c.port) << c.address;
    EXPECT_EQ(web::AddressPath(c.address), c.path) << c.address;
    EXPECT_EQ(web::address_is_secure(c.address), c.secure) << c.address;
    EXPECT_EQ(web::address_service_port(c.address), c.service_port) << c.address;
  }
}

TEST_F(PageAccess, GetTrimsTheAddressAndCompletesTheHeaders) {
  std::string address = "  " + authority(server_) + "/echo?x=1  ";
  std::string headers;
  std::string response;
  const std::string body = 网页_访问(address, std::nullopt, "", &headers, "", "", 0, &response);
  const std::string normalised = "http://" + authority(server_) + "/echo?x=1";
  EXPECT_EQ(address, normalised);
  const std::string expected_lines =
      std::string(kAcceptLine) + "Referer: " + normalised + "\r\nAccept-Language: zh-cn\r\n";
  EXPECT_EQ(headers, expected_lines);
  const std::string raw = server_.last_request();
  EXPECT_EQ(body, raw);
  EXPECT_TRUE(raw.starts_with("GET /echo?x=1 HTTP/1.1\r\n")) << raw;
  EXPECT_NE(raw.find("\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"), std::string::npos);
  EXPECT_EQ(caller_lines(raw), expected_lines);
  EXPECT_TRUE(raw.ends_with("\r\n\r\n"));
  EXPECT_TRUE(response.starts_with("HTTP/1.1 200 OK\r\n")) << response;
}

// Each case supplies only the lines it lacks: a caller's Accept line, in any letter case,
// suppresses the default. Cookies add a Cookie line and a closing empty line. A POST with data
// adds a form content type and its length.
TEST_F(PageAccess, HeaderCompletionTable) {
  const std::string echo = "http://" + authority(server_) + "/echo";
  const struct {
    const char* name;
    std::optional<int> method;
    std::string headers;
    std::string post_data;
    std::string cookies;
    std::string completed;  // the caller's text afterwards
    std::string body;       // the request body the server got
  } cases[] = {
      {"lower-case accept suppresses the default", std::nullopt, "accept: text/html\r\n", "", "",
       "accept: text/html\r\nReferer: " + echo + "\r\nAccept-Language: zh-cn\r\n", ""},
      {"a language line alone", 0, "Accept-Language: en\r\n", "", "",
       "Accept-Language: en\r\n" + std::string(kAcceptLine) + "Referer: " + echo + "\r\n", ""},
      {"cookies end the block with an empty line", std::nullopt, "Referer: r\r\nAccept: */*\r\n", "", "a=1; b=2",
       "Referer: r\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nCookie: a=1; b=2\r\n\r\n", ""},
      {"post with a body", 1, "Accept: */*\r\nReferer: r\r\nAccept-Language: zh-cn\r\n", "abc", "",
       "Accept: */*\r\nReferer: r\r\nAccept-Language: zh-cn\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n",
       "abc"},
      {"post without a body", 1, "Accept: */*\r\nReferer: r\r\nAccept-Language: zh-cn\r\n", "", "",
       "Accept: */*\r\nReferer: r\r\nAccept-Language: zh-cn\r\n", ""},
  };
  for (const auto& c : cases) {
    std::string address = echo;
    std::string headers = c.headers;
    网页_访问(address, c.method, "", &headers, c.post_data, c.cookies);
    EXPECT_EQ(headers, c.completed) << c.name;
    const std::string raw = server_.last_request();
    const std::size_t head_end = raw.find("\r\n\r\n");
    // Everything after the blank line is the request body, so a GET or a POST without data must
    // send nothing there.
    EXPECT_EQ(raw.substr(head_end + 4), c.body) << c.name;
    std::string lines = caller_lines(raw);
    std::string sent = c.completed;
    // The empty line that ends a completed text is not a header line, so one CRLF is dropped. A
    // POST without data still sends Content-Length: 0, which the caller's text never shows.
    if (sent.ends_with("\r\n\r\n")) sent.resize(sent.size() - 2);  // the empty line is no header line
    if (c.method == 1 && c.post_data.empty()) sent += "Content-Length: 0\r\n";
    EXPECT_EQ(lines, sent) << c.name;
    EXPECT_TRUE(raw.starts_with(c.method == 1 ? "POST /echo " : "GET /echo ")) << c.name;
  }
}

// Method 2 is neither of the values 0 and 1 used elsewhere. The address is trimmed but gains no
// scheme, the headers and response stay unchanged, no request is made and one message box is
// recorded.
TEST_F(PageAccess, ABadMethodShowsTheMessageAndFetchesNothing) {
  std::string address = "  " + authority(server_) + "/echo ";
  std::string headers = "X: 1\r\n";
  std::string response = "untouched";
  EXPECT_EQ(网页_访问(address, 2, "", &headers, "", "", 0, &response), "");
  EXPECT_EQ(address, authority(server_) + "/echo");
  EXPECT_EQ(headers, "X: 1\r\n");
  EXPECT_EQ(response, "untouched");
  EXPECT_TRUE(server_.requests().empty());
  ASSERT_EQ(platform::ui::recorded_message_boxes().size(), 1u);
  EXPECT_EQ(platform::ui::recorded_message_boxes()[0].text,
            "【网页_访问】命令的第二个【访问方式】参数有误,请返回修改");
  EXPECT_EQ(platform::ui::recorded_message_boxes()[0].caption, "友情提醒");
}

TEST_F(PageAccess, BodyConversions) {
  const std::string utf8 = "\xE5\x9C\xB0\xE5\x9B\xBE";  // 地图
  const std::string big5 = "\xA6\x61\xB9\xCF";          // 地圖
  const struct {
    int conversion;
    std::string post_data;
    std::string expected;
  } cases[] = {{1, utf8, "地图"}, {2, big5, "地图"}, {30, big5, big5}, {0, utf8, utf8}};
  for (const auto& c : cases) {
    std::string address = "http://" + authority(server_) + "/echo";
    // The echoed body ends with the posted bytes, so ends_with checks the conversion applied to
    // them. Conversions 1 and 2 give the expected text, while 30 and 0 keep the bytes as sent.
    const std::string body = 网页_访问(address, 1, "", nullptr, c.post_data, "", c.conversion);
    EXPECT_TRUE(body.ends_with(c.expected)) << c.conversion;
  }
}

// Headers over 5000 bytes arrive whole, ending with their blank line. When the server closes
// without answering, or nothing listens on the port, the body is empty and the response buffer
// holds 2048 spaces.
TEST_F(PageAccess, ResponseHeadersWholeOrTheBlankBufferWithoutAnAnswer) {
  std::string address = server_.url("/bigheaders?bytes=5000");
  std::string response;
  EXPECT_EQ(网页_访问(address, std::nullopt, "", nullptr, "", "", 0, &response), "big headers");
  EXPECT_GT(response.size(), 5000u);
  EXPECT_TRUE(response.ends_with("\r\n\r\n"));

  // free_local_port gives a port with no listener, so that connection is refused.
  for (const std::string& silent : {server_.url("/close"), "http://127.0.0.1:" + std::to_string(test_support::free_local_port()) + "/"}) {
    address = silent;
    std::string headers;
    EXPECT_EQ(网页_访问(address, std::nullopt, "", &headers, "", "", 0, &response), "") << silent;
    EXPECT_EQ(response, std::string(2048, ' ')) << silent;
  }
}

TEST_F(PageAccess, AnAddressWithoutAHostLeavesTheCallersTextsAlone) {
  // With no host after the scheme, the leading space is still trimmed, but nothing else is filled
  // in or sent.
  std::string address = " http:///x";
  std::string headers = "X: 1\r\n";
  std::string response = "untouched";
  EXPECT_EQ(网页_访问(address, std::nullopt, "", &headers, "", "", 0, &response), "");
  EXPECT_EQ(address, "http:///x");
  EXPECT_EQ(headers, "X: 1\r\n");
  EXPECT_EQ(response, "untouched");
}

TEST_F(PageAccess, SetCookieLinesAreStoredForTheHost) {
  // The domain attribute names another site, so only the capture of the answer's lines keeps it.
  std::string address = server_.url("/setcookie?c=captured%3Dx%3Dy%3B%20domain%3Dother.example");
  网页_访问(address);
  address = server_.url("/cookies");
  EXPECT_NE(网页_访问(address).find("captured=x=y"), std::string::npos);
}

TEST_F(PageAccess, SecureAddressesAreFetchedOverTls) {
  test_support::ScratchFolder root;
  test_support::write_host_file(root / "hello.txt", "secret\n");
  test_support::NginxServer nginx(root.path());
  // The nginx server's CA file is added for verification, so the handshake with its certificate
  // succeeds.
  platform::inet::set_extra_ca_file(nginx.ca_file().string());
  std::string address = "https://127.0.0.1:" + std::to_string(nginx.tls_port()) + "/hello.txt";
  EXPECT_EQ(网页_访问(address), "secret\n");
}

// A proxy text sends the request through that proxy. A text of only spaces means a direct
// connection, shown by the request reaching the server and never appearing in the proxy log.
TEST_F(PageAccess, ProxyTextChoosesTheNamedProxy) {
  test_support::TinyProxy proxy;
  std::string address = server_.url("/echo?via=proxy");
  网页_访问(address, std::nullopt, "127.0.0.1:" + std::to_string(proxy.port()));
  EXPECT_NE(proxy.log().find("/echo?via=proxy"), std::string::npos) << proxy.log();
  address = server_.url("/echo?via=direct");
  网页_访问(address, std::nullopt, "   ");
  EXPECT_EQ(proxy.log().find("via=direct"), std::string::npos);
  EXPECT_NE(server_.last_request().find("via=direct"), std::string::npos);
}

// A callback posted before the call must have run by the time the 5000-byte read returns on this
// thread.
TEST_F(PageAccess, WindowEventsAreServedWhileReadingOnTheWindowThread) {
  bool served = false;
  platform::ui::post_to_ui([&] { served = true; });
  std::string address = server_.url("/file/w?size=5000");
  EXPECT_EQ(网页_访问(address).size(), 5000u);
  EXPECT_TRUE(served);
}
