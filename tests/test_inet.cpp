// The internet layer against real peers: nginx, tinyproxy and our fault server on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/automation/xmlhttp.h"
#include "platform/inet/inet.h"
#include "platform/inet/proxy_list.h"
#include "platform/inet/status_line.h"
#include "tests/support/peer_servers.h"

namespace inet = platform::inet;
using test_support::FaultServer;
using test_support::NginxServer;
using test_support::TinyProxy;
using Clock = std::chrono::steady_clock;

namespace {

// Builds a session with a fixed agent and the given idle time-out; the failure tests lower it to
// 1500 ms or 500 ms so that each stall ends within seconds, and every other field keeps its
// default.
inet::Session session(int idle_ms = 30000) {
  inet::Session made;
  made.agent = "mapswitch-test";
  made.timeouts.idle_ms = idle_ms;
  return made;
}

// A plain connection to a loopback port; the TLS test builds its own with the third field set to
// true.
inet::Connection local(int port) { return {"127.0.0.1", port, false}; }

// Byte i of the fault server's files is i % 251.
std::string pattern(std::size_t start, std::size_t length) {
  // Byte i of the result is (start + i) % 251, so pattern(1000, 1000) starts with 1000 % 251 =
  // 247, and a piece read from the wrong offset differs unless that offset error is a multiple of
  // 251.
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((start + i) % 251);
  return bytes;
}

// What one whole fetch returned: the status of send, the raw header block, the body as read, and
// the status of the last read.
struct Fetched {
  inet::Status sent;
  std::string headers;
  std::string body;
  inet::Status ended;
};

// Sends one request and reads the body in pieces of piece bytes until a read comes back short; for
// a body that is an exact multiple of piece, the final read returns zero bytes and ends the loop.
Fetched fetch(const inet::Session& s, const inet::Connection& c, const std::string& object,
              const std::string& headers = "", std::size_t piece = 20480) {
  inet::Request request(s, c, "GET", object);
  Fetched out;
  out.sent = request.send(headers);
  // The header block is taken right after send, before any body byte is read.
  out.headers = request.response_headers();
  std::string buffer(piece, '\0');
  for (;;) {
    const inet::ReadResult read = request.read(buffer.data(), piece);
    out.body.append(buffer.data(), read.count);
    out.ended = read.status;
    // A short read is the only way out, so a failing read ends the loop only when it returns fewer
    // than piece bytes; its status lands in ended, while the bytes before the failure stay in
    // body.
    if (read.count < piece) break;
  }
  return out;
}

// Returns the process's peak resident set in KiB from the VmHWM line; stol skips the spaces after
// the six-character prefix and stops at the unit. Gives -1 when the file or the line is missing.
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return -1;
}

// One file server and scratch folder shared by every test of the suite, made once before the first
// test and freed after the last; the large file holds 3 * 1024 * 1024 + 777 = 3146505 bytes of the
// pattern.
class NginxFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new test_support::ScratchFolder;
    test_support::write_host_file(*root_ / "hello.txt", "hello from nginx\n");
    test_support::write_host_file(*root_ / "large.bin", pattern(0, 3 * 1024 * 1024 + 777));
    nginx_ = new NginxServer(root_->path());
    // The server's CA file is handed to the internet layer so that the TLS test's connection to
    // the local server can be verified.
    inet::set_extra_ca_file(nginx_->ca_file().string());
  }
  static void TearDownTestSuite() {
    // The server is deleted before the folder it serves from.
    delete nginx_;
    delete root_;
  }
  static test_support::ScratchFolder* root_;
  static NginxServer* nginx_;
};
test_support::ScratchFolder* NginxFiles::root_ = nullptr;
NginxServer* NginxFiles::nginx_ = nullptr;

}  // namespace

// Asks for bytes 1000 to 1999 of the large file: the answer must be a 206 whose Content-Range
// names the whole length 3146505, and the 1000 body bytes must equal pattern(1000, 1000) rather
// than the start of the file.
TEST_F(NginxFiles, RangedGetReturnsThePartAndItsContentRange) {
  const Fetched got = fetch(session(), local(nginx_->port()), "/large.bin", "Range: bytes=1000-1999\r\n");
  EXPECT_EQ(got.sent, inet::Status::Ok);
  EXPECT_TRUE(got.headers.starts_with("HTTP/1.1 206")) << got.headers;
  EXPECT_NE(got.headers.find("Content-Range: bytes 1000-1999/3146505\r\n"), std::string::npos);
  EXPECT_TRUE(got.headers.ends_with("\r\n\r\n"));
  EXPECT_EQ(got.body, pattern(1000, 1000));
  EXPECT_EQ(got.ended, inet::Status::Ok);
}

// Checks that read fills the whole buffer on every call but the last, instead of returning
// whatever a single arrival held.
TEST_F(NginxFiles, ReadFillsEveryPieceUntilTheLastOne) {
  inet::Request request(session(), local(nginx_->port()), "GET", "/large.bin");
  ASSERT_EQ(request.send(""), inet::Status::Ok);
  std::string body, buffer(20480, '\0');
  std::vector<std::size_t> counts;
  // The loop ends on the first read that returns no bytes, so counts holds only the non-empty
  // pieces.
  for (inet::ReadResult read; (read = request.read(buffer.data(), buffer.size())).count > 0;) {
    counts.push_back(read.count);
    body.append(buffer.data(), read.count);
  }
  ASSERT_FALSE(counts.empty());
  for (std::size_t i = 0; i + 1 < counts.size(); ++i) ASSERT_EQ(counts[i], 20480u) << "read " << i;
  // 3146505 = 153 * 20480 + 13065, so 153 full pieces come first and the last holds 13065 bytes.
  EXPECT_EQ(counts.back(), (3u * 1024 * 1024 + 777) % 20480);
  EXPECT_EQ(body, pattern(0, 3 * 1024 * 1024 + 777));
}

// The returned block is the final answer's: no Location line of the redirect survives, and the
// body is the target file's.
TEST_F(NginxFiles, RedirectIsFollowedAndTheFinalHeadersReturned) {
  const Fetched got = fetch(session(), local(nginx_->port()), "/moved");
  EXPECT_TRUE(got.headers.starts_with("HTTP/1.1 200")) << got.headers;
  EXPECT_EQ(got.headers.find("Location"), std::string::npos);
  EXPECT_EQ(got.body, "hello from nginx\n");
}

TEST_F(NginxFiles, SecureConnectionSpeaksTls) {
  // The third field of the connection asks for TLS, sent here to the server's TLS port.
  const Fetched tls = fetch(session(), {"127.0.0.1", nginx_->tls_port(), true}, "/hello.txt");
  EXPECT_EQ(tls.body, "hello from nginx\n");
  // The same port in clear text is refused by the server: it was TLS above, not luck.
  const Fetched clear = fetch(session(), local(nginx_->tls_port()), "/hello.txt");
  EXPECT_TRUE(clear.headers.starts_with("HTTP/1.1 400")) << clear.headers;
}

// A proxy named for the http scheme carries the request; its log holds the request line with the
// full URL in absolute form, which only a request through a proxy carries.
TEST(Inet, NamedProxyCarriesPlainHttp) {
  FaultServer server;
  TinyProxy proxy;
  inet::Session through = session();
  through.proxy_list = "http=127.0.0.1:" + std::to_string(proxy.port());
  const Fetched got = fetch(through, local(server.port()), "/file/p?size=10");
  EXPECT_EQ(got.body, pattern(0, 10));
  EXPECT_NE(proxy.log().find("GET http://127.0.0.1:" + std::to_string(server.port()) + "/file/p?size=10"),
            std::string::npos)
      << proxy.log();
  // A direct session leaves the proxy out.
  const std::string before = proxy.log();
  // Same server without a proxy list: nothing of this object may reach the proxy's log.
  fetch(session(), local(server.port()), "/file/direct?size=10");
  EXPECT_EQ(proxy.log().find("/file/direct"), std::string::npos);
}

// Rows show the list rules: an empty list gives no proxy, a scheme=host entry serves only its own
// scheme, an entry without a scheme serves every scheme, entries may be separated by a space or a
// semicolon, and the proxy comes back as an http URL.
TEST(Inet, ProxyListChoosesByScheme) {
  const struct {
    const char* list;
    const char* scheme;
    const char* proxy;
  } cases[] = {
      {"", "http", ""},
      {"http=p:8080", "http", "http://p:8080"},
      {"http=p:8080", "https", ""},
      {"p:3128", "https", "http://p:3128"},
      {"https=s:1 http=h:2", "http", "http://h:2"},
      {"ftp=f:1;http=h:2", "http", "http://h:2"},
  };
  for (const auto& c : cases) EXPECT_EQ(inet::proxy_for(c.list, c.scheme), c.proxy) << c.list << " " << c.scheme;
}

TEST(Inet, FailuresComeBackTyped) {
  FaultServer server;
  // A free port that nothing listens on, so the connection is refused and both send and the read
  // report ConnectFailed.
  const int closed_port = test_support::free_local_port();
  const struct {
    const char* name;
    inet::Connection where;
    std::string object;
    inet::Status sent;
    inet::Status ended;
    std::size_t body;
  } cases[] = {
      {"refused", local(closed_port), "/", inet::Status::ConnectFailed, inet::Status::ConnectFailed, 0},
      {"close before headers", local(server.port()), "/close", inet::Status::NoAnswer, inet::Status::NoAnswer, 0},
      {"reset in the body", local(server.port()), "/file/r?size=300000&reset=50000", inet::Status::Ok,
       inet::Status::NoAnswer, 50000},
      {"short body", local(server.port()), "/file/s?size=300000&short=1000", inet::Status::Ok,
       inet::Status::NoAnswer, 1000},
      {"stall before headers", local(server.port()), "/stall-headers", inet::Status::TimedOut,
       inet::Status::TimedOut, 0},
      {"stall in the body", local(server.port()), "/file/t?size=300000&stall=70000", inet::Status::Ok,
       inet::Status::TimedOut, 70000},
  };
  // Each row names where the request fails and what send and the last read must report; the fault
  // server's query asks it to close, reset, cut short or stall at a given byte offset.
  for (const auto& c : cases) {
    const Clock::time_point start = Clock::now();
    // An idle time-out of 1500 ms makes both stall rows end as TimedOut well inside the 20 s bound
    // below.
    const Fetched got = fetch(session(1500), c.where, c.object);
    const auto took = Clock::now() - start;
    EXPECT_EQ(got.sent, c.sent) << c.name;
    EXPECT_EQ(got.ended, c.ended) << c.name;
    // The body keeps exactly the bytes that came before the fault, e.g. 50000 for reset=50000, and
    // the next line checks that those bytes still match the pattern.
    EXPECT_EQ(got.body.size(), c.body) << c.name;
    EXPECT_EQ(got.body, pattern(0, got.body.size())) << c.name;
    // The idle time-out bounds every stall; generous for a loaded machine.
    EXPECT_LT(took, std::chrono::seconds(20)) << c.name;
  }
}

// A server may redirect anywhere; only http and https are ever followed (a worker once logged in
// to a trap as "USER anonymous").
TEST(Inet, RedirectsLeadOnlyToHttpAndHttps) {
  FaultServer server;
  for (const char* scheme : {"ftp", "dict", "gopher", "telnet"}) {
    test_support::TrapServer trap;
    const std::string target = std::string(scheme) + "%3A%2F%2F127.0.0.1%3A" + std::to_string(trap.port()) + "%2Fx";
    const Fetched got = fetch(session(3000), local(server.port()), "/redirect?to=" + target);
    EXPECT_NE(got.sent, inet::Status::Ok) << scheme;
    EXPECT_EQ(trap.connections(), 0) << scheme;
    EXPECT_EQ(trap.received(), "") << scheme;
  }
}

// A code counts only as the three digits after exactly one space following an HTTP/ version; more
// or fewer digits, a sign, a letter, a second space, another protocol or a header line all give 0,
// and too large a value gives 0 rather than a wrapped number. The digits may end the text, as in
// the 302 row.
TEST(Inet, StatusLineGivesThreeDigitsOrNothing) {
  const struct {
    const char* line;
    int code;
  } cases[] = {
      {"HTTP/1.1 206 Partial Content\r\n", 206},
      {"HTTP/1.0 200\r\n", 200},
      {"HTTP/2 404\r\nServer: x\r\n\r\n", 404},
      {"HTTP/1.1 302", 302},
      {"HTTP/1.1 2147483648 Overflow\r\n", 0},  // ten digits and more once overflowed an int
      {"HTTP/1.1 99999999999999999999 X\r\n", 0},
      {"HTTP/1.1 2000 OK\r\n", 0},
      {"HTTP/1.1 20 OK\r\n", 0},
      {"HTTP/1.1 20x OK\r\n", 0},
      {"HTTP/1.1 -200 OK\r\n", 0},
      {"HTTP/1.1  200 OK\r\n", 0},
      {"ICY 200 OK\r\n", 0},
      {"Content-Length: 200\r\n", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(inet::status_code_of(c.line), c.code) << c.line;
}

// A header line that merely starts like a status line (the library passes one that holds a colon)
// is a header line: the block it stands in
// stays whole and keeps its own status.
TEST(Inet, HeaderLineLookingLikeAStatusLineKeepsTheBlock) {
  // The raw endpoint answers with the status and header lines given in the query; each row adds a
  // header line that starts like an HTTP/1.1 status line and holds a colon.
  FaultServer server;
  const struct {
    const char* query;
    int status;
    const char* kept;  // a line the returned block must hold
  } cases[] = {
      {"status=206%20Partial%20Content&h=Content-Range%3A%20bytes%201-2%2F9&h=HTTP%2F1.1%20200%20OK%3A%20x", 206,
       "Content-Range: bytes 1-2/9\r\n"},
      {"status=206%20Partial%20Content&h=HTTP%2F1.1%20416%20Nope%3A%20y&h=X-After%3A%201", 206, "X-After: 1\r\n"},
  };
  for (const auto& c : cases) {
    // The returned block must still start with the real 206 line and keep the given line, whether
    // it stands before or after the lookalike.
    const Fetched got = fetch(session(), local(server.port()), std::string("/raw?") + c.query);
    EXPECT_EQ(got.sent, inet::Status::Ok) << c.query;
    EXPECT_TRUE(got.headers.starts_with("HTTP/1.1 206 ")) << got.headers;
    EXPECT_NE(got.headers.find(c.kept), std::string::npos) << got.headers;
    // A second request reads the code straight after send, with no body read, and it must be 206
    // rather than the 200 or 416 of the lookalike line.
    inet::Request request(session(), local(server.port()), "GET", std::string("/raw?") + c.query);
    request.send("");
    EXPECT_EQ(request.status_code(), c.status) << c.query;
  }
}

TEST(Inet, ResponseHeadersComeWholeWhateverTheirLength) {
  FaultServer server;
  // Ten thousand bytes of filler headers must come back whole and end with the blank line, with
  // the body after them intact.
  const Fetched got = fetch(session(), local(server.port()), "/bigheaders?bytes=10000");
  EXPECT_GT(got.headers.size(), 10000u);
  EXPECT_NE(got.headers.find("X-Filler-100: "), std::string::npos);
  EXPECT_TRUE(got.headers.ends_with("\r\n\r\n"));
  EXPECT_EQ(got.body, "big headers");
}

TEST(Inet, AbortFromAnotherThreadEndsAStalledReadAtOnce) {
  FaultServer server;
  inet::AbortSignal stop;
  // The server sends 1000 bytes and then stalls; another thread fires the signal after 300 ms, and
  // the blocked read must end with those 1000 bytes and Aborted within 250 ms of the firing
  // instead of waiting out the 30 s idle time-out.
  inet::Request request(session(), local(server.port()), "GET", "/file/a?size=300000&stall=1000");
  request.set_abort_signal(&stop);
  ASSERT_EQ(request.send(""), inet::Status::Ok);
  std::string buffer(20480, '\0');
  Clock::time_point fired_at;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fired_at = Clock::now();
    stop.fire();
  });
  const inet::ReadResult read = request.read(buffer.data(), buffer.size());
  const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - fired_at);
  stopper.join();
  EXPECT_EQ(read.status, inet::Status::Aborted);
  EXPECT_EQ(read.count, 1000u);
  std::printf("abort took %lld ms\n", static_cast<long long>(latency.count()));
  EXPECT_LT(latency.count(), 250);  // milliseconds in practice; slack for a loaded machine
  // An aborted request stays aborted, and a signal fired before send stops at once.
  EXPECT_EQ(request.read(buffer.data(), buffer.size()).status, inet::Status::Aborted);
  // The signal is still fired from before, so a new request given it is aborted at send without
  // waiting on the server.
  inet::Request late(session(), local(server.port()), "GET", "/file/b?size=10");
  late.set_abort_signal(&stop);
  EXPECT_EQ(late.send(""), inet::Status::Aborted);
}

// The engine must see what the server sent: a coded body is not decoded here.
TEST(Inet, CodedBodiesComeAsTheServerSentThem) {
  FaultServer server;
  // The body must start with the gzip magic bytes 1f 8b and so differ from the 5000 plain pattern
  // bytes.
  const Fetched got = fetch(session(), local(server.port()), "/file/g?size=5000&gzip=1");
  EXPECT_EQ(got.sent, inet::Status::Ok);
  EXPECT_NE(got.headers.find("Content-Encoding: gzip\r\n"), std::string::npos);
  EXPECT_TRUE(got.body.starts_with("\x1f\x8b")) << "the gzip bytes themselves";
  EXPECT_NE(got.body, pattern(0, 5000));
}

// A byte a second never lets the idle time run out; the slow time does.
TEST(Inet, ADripTimesOutAsTooSlow) {
  FaultServer server;
  inet::Session slow = session();
  // slow_ms ends a read whose data keep arriving too slowly; the idle time-out stays at 30 s and
  // cannot fire while bytes keep trickling in.
  slow.timeouts.slow_ms = 1500;
  inet::Request request(slow, local(server.port()), "GET", "/file/d?size=300000&drip=100");
  ASSERT_EQ(request.send(""), inet::Status::Ok);
  std::string buffer(20480, '\0');
  const inet::ReadResult read = request.read(buffer.data(), buffer.size());
  EXPECT_EQ(read.status, inet::Status::TimedOut);
  // The read returns what arrived before the slow time-out: at least 100 bytes, yet never a full
  // piece.
  EXPECT_GE(read.count, 100u);
  EXPECT_LT(read.count, buffer.size());
}

// The caller's give-up check ends a read that waits for a slow piece, with the bytes it has.
TEST(Inet, AGiveUpCheckEndsAWaitingReadWithWhatArrived) {
  FaultServer server;
  // The server sends 1000 bytes and then trickles; read polls the given callback while it waits,
  // and once the other thread sets the flag after 500 ms the read ends as Interrupted with the
  // bytes so far at the buffer's start.
  inet::Request request(session(), local(server.port()), "GET", "/file/w?size=300000&drip=1000");
  ASSERT_EQ(request.send(""), inet::Status::Ok);
  std::string buffer(20480, '\0');
  std::atomic<bool> give_up{false};
  std::thread asker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    give_up = true;
  });
  const inet::ReadResult read =
      request.read(buffer.data(), buffer.size(), [&give_up] { return give_up.load(); });
  asker.join();
  EXPECT_EQ(read.status, inet::Status::Interrupted);
  ASSERT_GE(read.count, 1000u);
  ASSERT_LT(read.count, buffer.size());
  EXPECT_EQ(buffer.substr(0, read.count), pattern(0, read.count));
}

TEST(Inet, CookiesAreSharedByEveryRequestOnEveryThread) {
  // Each fetch below runs on its own thread with a fresh session, yet sees cookies set by the
  // others, so the store is shared across requests and threads.
  FaultServer server;
  // Set by an answer on one thread, sent on another.
  std::thread([&] { fetch(session(), local(server.port()), "/setcookie?c=from_answer%3Da%3Db%3Dc%3B%20path%3D%2F"); }).join();
  // Set by a redirect, sent to the redirect's target already.
  Fetched redirected;
  std::thread([&] {
    // The redirect's answer sets on_redirect=1 and its target /cookies echoes the cookies it
    // received, so the body must show both the cookie from the earlier thread and the one set on
    // the way.
    redirected = fetch(session(), local(server.port()), "/redirect?to=/cookies&c=on_redirect%3D1%3B%20path%3D%2F");
  }).join();
  EXPECT_NE(redirected.body.find("from_answer=a=b=c"), std::string::npos) << redirected.body;
  EXPECT_NE(redirected.body.find("on_redirect=1"), std::string::npos) << redirected.body;
  // Stored by call.
  EXPECT_TRUE(inet::set_cookie("http://127.0.0.1", "stored", "v=1; path=/; expires=Fri, 01 Jan 2100 00:00:00 GMT"));
  // A text that is not a URL is refused with false.
  EXPECT_FALSE(inet::set_cookie("not a url", "x", "y"));
  Fetched later;
  std::thread([&] { later = fetch(session(), local(server.port()), "/cookies"); }).join();
  EXPECT_NE(later.body.find("stored=v=1"), std::string::npos) << later.body;
  // An expiry in the past removes it.
  EXPECT_TRUE(inet::set_cookie("http://127.0.0.1", "stored", "gone; expires=Thu, 01 Jan 1970 00:00:01 GMT"));
  // With an expiry in the past the same name is removed, so no stored= pair is sent any more.
  EXPECT_EQ(fetch(session(), local(server.port()), "/cookies").body.find("stored="), std::string::npos);
}

TEST(Inet, A200MegabyteBodyReadInPiecesKeepsMemoryFlat) {
  FaultServer server;
  // 200 * 1024 * 1024 = 209715200 bytes read in 20480-byte pieces; the peak resident set may grow
  // by less than 8 * 1024 KiB, so the body is never held whole.
  constexpr std::size_t kSize = 200u * 1024 * 1024;
  inet::Request request(session(), local(server.port()), "GET", "/file/big?size=" + std::to_string(kSize));
  ASSERT_EQ(request.send(""), inet::Status::Ok);
  std::string buffer(20480, '\0');
  // The peak is taken after send, so memory used to set up the request does not count toward the
  // growth.
  const long before = peak_rss_kib();
  std::size_t total = 0;
  for (inet::ReadResult read; (read = request.read(buffer.data(), buffer.size())).count > 0;) total += read.count;
  const long growth = peak_rss_kib() - before;
  std::printf("peak RSS grew by %ld KiB over %zu bytes\n", growth, total);
  EXPECT_EQ(total, kSize);
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed blocks in quarantine (256 MB by default): the peak says nothing.
  (void)growth;
#else
  EXPECT_LT(growth, 8 * 1024);
#endif
}

TEST(Automation, XmlHttpObjectsSendTheirHeadersAndReturnHeaderLines) {
  FaultServer server;
  // Each of the four names must give an object that sends the set Range header and returns 206
  // with the header lines but without the status line.
  for (const char* prog_id : {"MSXML2.ServerXMLHTTP", "WinHttp.WinHttpRequest.5.1", "Microsoft.XMLHTTP", "msxml2.xmlhttp"}) {
    auto object = platform::automation::create_object(prog_id);
    ASSERT_TRUE(object) << prog_id;
    object->open("GET", server.url("/file/x?size=789"));
    object->setRequestHeader("Range", "bytes=1-2");
    object->send();
    EXPECT_EQ(object->status(), 206);
    const std::string headers = object->getAllResponseHeaders();
    EXPECT_FALSE(headers.starts_with("HTTP/")) << headers;
    EXPECT_NE(headers.find("Content-Range: bytes 1-2/789\r\n"), std::string::npos) << headers;
    // The server's copy of the last request shows the header went out on its own line.
    EXPECT_NE(server.last_request().find("\r\nRange: bytes=1-2\r\n"), std::string::npos);
  }
  // A name that is not one of these request objects gives no object.
  EXPECT_FALSE(platform::automation::create_object("VBScript.RegExp"));
  // Marking one name uncreatable leaves the others working; the empty list afterwards makes every
  // name creatable again for the code below.
  platform::automation::set_uncreatable_for_tests({"MSXML2.ServerXMLHTTP"});
  EXPECT_FALSE(platform::automation::create_object("MSXML2.ServerXMLHTTP"));
  EXPECT_TRUE(platform::automation::create_object("Microsoft.XMLHTTP"));
  platform::automation::set_uncreatable_for_tests({});
  // No answer: empty texts, nothing thrown.
  auto object = platform::automation::create_object("MSXML2.ServerXMLHTTP");
  // A port with nothing listening, then an address that is not a URL: both sends end with an empty
  // header text and no exception.
  object->open("GET", "http://127.0.0.1:" + std::to_string(test_support::free_local_port()) + "/");
  object->send();
  EXPECT_EQ(object->getAllResponseHeaders(), "");
  object->open("GET", "no address");
  object->send();
  EXPECT_EQ(object->getAllResponseHeaders(), "");
}

// A request given a connection cache goes out on the connection the last one left open, but
// only where that answer was whole and did not ask to close; without a cache each request has
// its own.
TEST(ConnectionCache, ARequestReusesAConnectionOnlyWhereTheLastAnswerLeftItOpen) {
  struct Case {
    const char* what;
    bool cached;
    std::string first_lines;  // the first request's header lines
    std::size_t first_read;   // 0: all of its body
    bool same_connection;
  };
  // Rows: a first answer read to its end leaves its connection for the next request; stopping
  // after 20480 of 200000 bytes, asking to close, or having no cache gives the second request a
  // new connection.
  const Case cases[] = {
      {"a whole answer leaves its connection open", true, "", 0, true},
      {"an answer cut short is closed", true, "", 20480, false},
      {"a request that asks to close is not kept", true, "Connection: Close\r\n", 0, false},
      {"without a cache every request has its own", false, "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server per row, so exactly two requests are counted in its connection numbers.
    FaultServer server;
    inet::ConnectionCache cache;
    inet::Session s = session();
    if (c.cached) s.connections = &cache;
    const std::string object = "/file/k?size=300000&keepalive=1";
    {
      // The first request lives in this block, so it is destroyed, handing back or closing its
      // connection, before the second request starts.
      inet::Request first(s, local(server.port()), "GET", object);
      ASSERT_EQ(first.send(c.first_lines + "Range: bytes=0-199999\r\n"), inet::Status::Ok);
      // first_read of 0 means reading all 200000 bytes of the range in one call.
      std::string buffer(c.first_read ? c.first_read : 200000, '\0');
      const inet::ReadResult read = first.read(buffer.data(), buffer.size());
      ASSERT_EQ(read.count, buffer.size());
      EXPECT_EQ(buffer, pattern(0, buffer.size()));
    }
    const Fetched second = fetch(s, local(server.port()), object, "Range: bytes=200000-299999\r\n");
    EXPECT_EQ(second.sent, inet::Status::Ok);
    EXPECT_EQ(second.body, pattern(200000, 100000));
    // The server numbers each accepted connection; equal numbers for the two requests mean the
    // second went out on the first's connection.
    const std::vector<int> connections = server.connection_numbers();
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(connections[0] == connections[1], c.same_connection);
  }
}

// A connection taken from the cache is timed like a new one: a server that goes silent on it
// does not hold the request for ever.
TEST(ConnectionCache, ASilentServerOnAReusedConnectionTimesOut) {
  FaultServer server;
  inet::ConnectionCache cache;
  // Idle time-out 500 ms and slow time-out 1000 ms, with a cache so the second request takes the
  // first's connection.
  inet::Session s = session(500);
  s.timeouts.slow_ms = 1000;
  s.connections = &cache;
  const std::string object = "/file/s?size=300000&keepalive=1&cut_from=1000&stall=10";
  // The first request, bytes 0 to 999, ends whole and leaves its connection open; the second, from
  // byte 1000, gets only 10 bytes before the server goes silent, as its expected body shows.
  EXPECT_EQ(fetch(s, local(server.port()), object, "Range: bytes=0-999\r\n").body, pattern(0, 1000));
  const Clock::time_point start = Clock::now();
  const Fetched stalled = fetch(s, local(server.port()), object, "Range: bytes=1000-1999\r\n");
  EXPECT_EQ(stalled.ended, inet::Status::TimedOut);
  EXPECT_EQ(stalled.body, pattern(1000, 10));
  // The reused connection is bound by the same time-outs, so the stall ends well under 10 s.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  // Numbered by the server since it started, which may have served other tests before.
  const std::vector<int> connections = server.connection_numbers();
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_EQ(connections[0], connections[1]) << "the stalled request did not reuse the connection";
}
