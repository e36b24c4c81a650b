// The end game: a worker whose own segment is done takes over the back half of the largest
// remainder, the owner stops where the helper began, and a pause there resumes with every byte
// once, for this reader and for an older one that knows nothing of the pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <string>
#include <vector>

#include "engine/notify.h"
#include "engine/pump_wait.h"
#include "engine/task_table.h"
#include "platform/files/profile.h"
#include "tests/support/download_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/peer_servers.h"
#include "tests/support/scratch_folder.h"

using namespace engine_tests;
using test_support::FaultServer;

namespace {

// The first byte of every ranged request a run sent (the size probe's bytes 1-2 left out).
std::vector<long long> range_starts(const FaultServer& server) {
  std::vector<long long> starts;
  for (const std::string& request : server.requests()) {
    const std::size_t at = request.find("Range: bytes=");
    if (at == std::string::npos) continue;
    const long long start = std::stoll(request.substr(at + 13));
    if (request.compare(at + 13, 4, "1-2\r") == 0) continue;
    starts.push_back(start);
  }
  return starts;
}

class EndGame : public DownloadRun {
 protected:
  // The size the owner of segment number reported when it stopped; -1 when it did not.
  long long ReportedDone(int number) const {
    const std::string prefix = "线程" + std::to_string(number) + " 下载完成，已下载大小：";
    for (const test_support::StateEvent& event : StateEvents()) {
      if (event.text.starts_with(prefix)) return std::stoll(event.text.substr(prefix.size()));
    }
    return -1;
  }
};

// Segment 3 trickles; the others are fast. Workers that are done take over the back of it, and
// its owner stops exactly where the first helper began, on a block boundary.
TEST_F(EndGame, AHelperTakesOverTheSlowSegmentAndItsOwnerStopsAtTheSplit) {
  FaultServer server;
  constexpr int kSize = 5 * 1024 * 1024 + 3;
  constexpr int kSegment = kSize / 5;
  constexpr int kSlowStart = 2 * kSegment;
  const std::string url = server.url("/file/e?size=" + std::to_string(kSize) +
                                     "&cut_from=" + std::to_string(kSlowStart) + "&rate=100000");
  ASSERT_EQ(Download(url, "e.bin"), engine::kNotifyComplete);
  write_pattern_file(site_ / "expected", kSize);
  EXPECT_EQ(sha256_of(folder_ / "e.bin"), sha256_of(site_ / "expected"));
  EXPECT_FALSE(Leftovers("e.bin"));

  const std::vector<long long> starts = range_starts(server);
  ASSERT_GT(starts.size(), 5u) << "no helper took over";
  std::vector<long long> in_slow;
  int planned = 0;
  for (long long start : starts) {
    if (start % kSegment == 0) {
      ++planned;  // each worker's first request
    } else if (start > kSlowStart && start < kSlowStart + kSegment) {
      in_slow.push_back(start);
    }
  }
  EXPECT_EQ(planned, 5) << "a planned segment was asked for twice";
  ASSERT_FALSE(in_slow.empty()) << "nobody helped the slow segment";
  const long long split = *std::min_element(in_slow.begin(), in_slow.end());
  EXPECT_EQ((split - kSlowStart) % kBlock, 0) << "a split inside a block";
  EXPECT_EQ(ReportedDone(3), split - kSlowStart) << "the owner did not stop at the split";
  EXPECT_LT(starts.size(), 5u + 40u) << "splits went on below what is worth a request";
}

// A take-over goes out on the connection its worker's last take-over left open, where the
// answer there was whole; each worker's first request still asks to close and goes alone, and
// an answer cut short at a split is never followed by another request on its connection.
TEST_F(EndGame, ATakeOverReusesAConnectionOnlyAfterAWholeAnswer) {
  FaultServer server;
  constexpr int kSize = 5 * 1024 * 1024 + 3;
  constexpr int kSegment = kSize / 5;
  constexpr int kSlowStart = 2 * kSegment;
  const std::string url = server.url("/file/r?size=" + std::to_string(kSize) + "&keepalive=1" +
                                     "&cut_from=" + std::to_string(kSlowStart) + "&rate=100000");
  ASSERT_EQ(Download(url, "r.bin"), engine::kNotifyComplete);
  write_pattern_file(site_ / "expected", kSize);
  EXPECT_EQ(sha256_of(folder_ / "r.bin"), sha256_of(site_ / "expected"));

  struct Sent {
    int connection;
    long long start, end;
    bool asks_to_close;
  };
  std::vector<Sent> sent;
  const std::vector<std::string> requests = server.requests();
  const std::vector<int> connections = server.connection_numbers();
  ASSERT_EQ(requests.size(), connections.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const std::size_t at = requests[i].find("Range: bytes=");
    if (at == std::string::npos || requests[i].compare(at + 13, 4, "1-2\r") == 0) continue;
    const std::size_t dash = requests[i].find('-', at);
    sent.push_back({connections[i], std::stoll(requests[i].substr(at + 13)),
                    std::stoll(requests[i].substr(dash + 1)),
                    requests[i].find("Connection: Close\r\n") != std::string::npos});
  }
  std::map<int, std::vector<Sent>> by_connection;
  for (const Sent& request : sent) by_connection[request.connection].push_back(request);
  bool reused = false;
  for (const auto& [connection, on_it] : by_connection) {
    reused = reused || on_it.size() > 1;
    for (std::size_t i = 0; i < on_it.size(); ++i) {
      const Sent& request = on_it[i];
      const bool first_of_a_worker = request.start % kSegment == 0;
      EXPECT_EQ(request.asks_to_close, first_of_a_worker) << "bytes " << request.start;
      if (first_of_a_worker) {
        EXPECT_EQ(on_it.size(), 1u) << "a first request shared its connection";
      }
      if (i + 1 == on_it.size()) continue;
      // Split by a later request: its answer ended at the split, with the rest unread.
      const bool cut_short = std::any_of(sent.begin(), sent.end(), [&request](const Sent& other) {
        return other.start > request.start && other.start <= request.end;
      });
      EXPECT_FALSE(cut_short) << "a request followed bytes " << request.start << "-" << request.end
                              << " on its connection after that answer was cut short";
    }
  }
  EXPECT_TRUE(reused) << "every take-over opened a connection of its own";
  EXPECT_GT(sent.size(), 7u) << "too few take-overs to show reuse";
}

// Workers start 200 ms apart, so on a fast link worker 1 is done long before the last worker
// starts. It takes the back of that planned segment meanwhile; the segment's own worker still asks
// for its whole segment in its first request and stops where the helper began.
TEST_F(EndGame, AHelperTakesOverASegmentWhoseWorkerHasNotStarted) {
  FaultServer server;
  constexpr int kSize = 5 * 1024 * 1024 + 3;
  constexpr int kSegment = kSize / 5;
  constexpr long long kLastStart = 4LL * kSegment;
  const std::string url = server.url("/file/w?size=" + std::to_string(kSize));
  ASSERT_EQ(Download(url, "w.bin"), engine::kNotifyComplete);
  write_pattern_file(site_ / "expected", kSize);
  EXPECT_EQ(sha256_of(folder_ / "w.bin"), sha256_of(site_ / "expected"));
  EXPECT_FALSE(Leftovers("w.bin"));

  const std::string first_request =
      "Range: bytes=" + std::to_string(kLastStart) + "-" + std::to_string(kSize - 1) + "\r\n";
  std::vector<long long> taken_before;  // pieces of the last segment asked for before its worker
  bool owner_asked = false;
  for (const std::string& request : server.requests()) {
    if (request.find(first_request) != std::string::npos) {
      owner_asked = true;
      break;
    }
    const std::size_t at = request.find("Range: bytes=");
    if (at == std::string::npos) continue;
    const long long start = std::stoll(request.substr(at + 13));
    if (start > kLastStart) taken_before.push_back(start);
  }
  ASSERT_TRUE(owner_asked) << "the last worker's first request did not ask for its whole segment";
  ASSERT_FALSE(taken_before.empty()) << "nobody took over before the last worker started";
  const long long split = *std::min_element(taken_before.begin(), taken_before.end());
  EXPECT_EQ((split - kLastStart) % kBlock, 0) << "a split inside a block";
  const std::vector<long long> starts = range_starts(server);
  long long owner_stop = kLastStart + kSegment + 3;
  for (long long start : starts) {
    if (start > kLastStart) owner_stop = std::min(owner_stop, start);
  }
  EXPECT_EQ(ReportedDone(5), owner_stop - kLastStart) << "the owner did not stop at the split";
}

// Segment 5 and every piece taken from it trickle, so the helpers' pieces are still in
// transfer when the pause comes and each leaves bytes. Each case resumes from a copy of that moment.
TEST_F(EndGame, APauseInTheEndGameResumesForThisReaderAndAnOlderOne) {
  FaultServer server;
  constexpr int kSize = 2 * 1024 * 1024;
  const std::string url = server.url("/file/q?size=" + std::to_string(kSize) + "&rate=100000" +
                                     "&rate_from=" + std::to_string(kSize / 5 * 4));
  write_pattern_file(site_ / "expected", kSize);
  DownloadTaskSpec spec = SpecFor("q.bin", url);
  spec.Size = kBlock;
  const std::int32_t id = engine_.CreateTask(spec);
  ASSERT_GT(id, 0);
  engine::TaskRuntime& runtime = runtime_of(id);
  constexpr int kSlowStart = kSize / 5 * 4;
  auto slow_piece_has_bytes = [&runtime] {
    std::lock_guard lock(runtime.EndGameMutex);
    return std::any_of(runtime.Pieces.begin(), runtime.Pieces.end(),
                       [](const engine::SegmentRecord& piece) {
                         return piece.Start > kSlowStart && piece.Done > 0;
                       });
  };
  for (int waited = 0; waited < 10000 && !slow_piece_has_bytes(); waited += 10) engine::PumpWait(10);
  ASSERT_TRUE(slow_piece_has_bytes()) << "no helper took over from the slow segment";
  EXPECT_TRUE(engine_.PauseTask(static_cast<std::uint8_t>(id)));
  ASSERT_TRUE(WaitReleased(id));
  const std::string config = "q.bin!BT.Config";
  auto key = [&](const std::string& name) {
    return platform::files::read_profile_string(WindowsPath(config), "Info", name, "");
  };
  // A piece of the slow segment, still in transfer at the pause.
  std::string last;
  for (int n = std::stoi(key("Pieces")); n >= 1 && last.empty(); --n) {
    if (std::stoll(key("Piece" + std::to_string(n) + "Start")) > kSlowStart) last = std::to_string(n);
  }
  ASSERT_FALSE(last.empty()) << "no piece of the slow segment saved";
  const long long piece_start = std::stoll(key("Piece" + last + "Start"));
  const long long piece_done = std::stoll(key("Piece" + last));
  const std::filesystem::path saved = site_ / "saved";
  std::filesystem::create_directory(saved);
  for (const char* name : {"q.bin!BT", "q.bin!BT.Config"}) {
    std::filesystem::copy_file(folder_ / name, saved / name);
  }
  auto drop_piece_keys = [&] {
    std::string text = test_support::read_host_file(folder_ / config);
    for (std::size_t at; (at = text.find("Piece")) != std::string::npos;) {
      text.erase(at, text.find("\r\n", at) + 2 - at);
    }
    test_support::write_host_file(folder_ / config, text);
  };
  struct Case {
    const char* what;
    std::function<void()> edit;
    bool resumes;
    bool piece_bytes_fetched_again;
  };
  const std::vector<Case> cases = {
      {"as saved", [] {}, true, false},
      {"an older reader: the piece keys are not there", drop_piece_keys, true, true},
      {"a piece checksum edited", [&] {
         ASSERT_TRUE(platform::files::write_profile_string(WindowsPath(config), "Info",
                                                           "Piece" + last + "CRC32C", "00000000"));
       }, false, false},
      {"a piece moved off its block boundary", [&] {
         ASSERT_TRUE(platform::files::write_profile_string(
             WindowsPath(config), "Info", "Piece" + last + "Start", std::to_string(piece_start - 1)));
       }, false, false},
      {"a piece that claims more than it wrote", [&] {
         ASSERT_TRUE(platform::files::write_profile_string(
             WindowsPath(config), "Info", "Piece" + last, std::to_string(piece_done + kBlock)));
       }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"q.bin!BT", "q.bin!BT.Config"}) {
      std::filesystem::copy_file(saved / name, folder_ / name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::remove(folder_ / "q.bin");
    c.edit();
    ClearEvents();
    const std::size_t requests_before = server.requests().size();
    const std::int32_t resumed = engine_.CreateTask(spec);
    if (!c.resumes) {
      EXPECT_EQ(resumed, -1) << "resumed from a resume file that does not match the disk";
      EXPECT_FALSE(FileThere(config));
      continue;
    }
    ASSERT_EQ(resumed, id);
    ASSERT_TRUE(WaitReleased(id));
    EXPECT_EQ(LastCode(), engine::kNotifyComplete);
    EXPECT_EQ(sha256_of(folder_ / "q.bin"), sha256_of(site_ / "expected"));
    EXPECT_FALSE(Leftovers("q.bin"));
    std::vector<long long> starts;
    const std::vector<std::string> all = server.requests();
    for (std::size_t i = requests_before; i < all.size(); ++i) {
      const std::size_t at = all[i].find("Range: bytes=");
      if (at != std::string::npos) starts.push_back(std::stoll(all[i].substr(at + 13)));
    }
    if (c.piece_bytes_fetched_again) continue;  // an older reader is only slower
    EXPECT_NE(std::find(starts.begin(), starts.end(), piece_start + piece_done), starts.end())
        << "the piece was not continued where it stopped";
    for (long long start : starts) {
      EXPECT_FALSE(start >= piece_start && start < piece_start + piece_done)
          << "the piece's bytes were fetched again from " << start;
    }
  }
}

}  // namespace
