/*
 * Test helpers for whole downloads: hashing and writing host files to compare with what servers
 * serve, and a fixture that runs real tasks. A test creates a task, then WaitReleased pumps the UI
 * thread in short slices until the task is free and its threads have gone. After that, the state
 * notifications that EngineTest recorded can be read. Events are searched by code and text, and
 * leftovers are the task's !BT files.
 */
#include "tests/support/download_fixture.h"

#include <fstream>
#include <random>
#include <vector>

#include "engine/pump_wait.h"
#include "engine/range_request.h"
#include "engine/worker_threads.h"
#include "platform/crypto/digest.h"

namespace engine_tests {

std::string sha256_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty string.
  if (!in) return "";
  platform::crypto::StreamingDigest digest(platform::crypto::DigestAlgorithm::Sha256);
  std::vector<char> piece(1 << 20);
  // A short last read fails the stream yet leaves gcount above zero, so the tail is hashed before
  // the loop stops.
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
    digest.update({piece.data(), static_cast<std::size_t>(in.gcount())});
  }
  return digest.finish_hex();
}

void write_random_file(const std::filesystem::path& path, std::size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> block(8192);
  while (size > 0) {
    for (auto& word : block) word = random();
    // Each pass draws 65536 bytes; for size 100000, the first write takes 65536 and the second
    // 34464.
    const std::size_t take = std::min(size, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(take));
    size -= take;
  }
}

void write_pattern_file(const std::filesystem::path& path, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  test_support::write_host_file(path, bytes);
}

void DownloadRun::SetUp() {
  EngineTest::SetUp();
  engine::set_worker_entry(nullptr);
  Initialise();
}

void DownloadRun::TearDown() {
  EngineTest::TearDown();
  engine::set_range_timeouts({});
}

bool DownloadRun::WaitReleased(int id, int limit_ms) {
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  // Both must hold: the task back in kStateFree and no thread of it still alive.
  while (runtime_of(id).State != engine::kStateFree || engine::task_threads_alive(id)) {
    if (std::chrono::steady_clock::now() > due) return false;
    engine::PumpWait(20);
  }
  return true;
}

bool DownloadRun::WaitForEvent(std::int32_t code, const std::string& text, int limit_ms) {
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (CountEvents(code, text) == 0) {
    if (std::chrono::steady_clock::now() > due) return false;
    engine::PumpWait(5);
  }
  return true;
}

int DownloadRun::CountEvents(std::int32_t code, const std::string& text) const {
  int count = 0;
  for (const StateEvent& event : StateEvents()) count += event.code == code && event.text == text;
  return count;
}

std::int32_t DownloadRun::LastCode() const {
  const auto events = StateEvents();
  return events.empty() ? 0 : events.back().code;
}

std::int32_t DownloadRun::Download(const std::string& url, const std::string& name, int threads) {
  DownloadTaskSpec spec = SpecFor(name, url);
  spec.InitThreadCount = static_cast<std::uint8_t>(threads);
  spec.Size = kBlock;
  const std::int32_t id = engine_.CreateTask(spec);
  // An id below 1 means the task was not created; it is returned unchanged.
  if (id < 1) return id;
  EXPECT_TRUE(WaitReleased(id)) << name;
  return LastCode();
}

bool DownloadRun::Leftovers(const std::string& name) const {
  return FileThere(name + "!BT") || FileThere(name + "!BT.Config");
}

}  // namespace engine_tests
