// Whole downloads through the real run: an engine whose workers are the download run, waits on
// its notifications, and the files the servers' content is compared with.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/engine_fixture.h"
#include "tests/support/scratch_folder.h"

namespace engine_tests {

inline constexpr std::int32_t kBlock = 20480;

std::string sha256_of(const std::filesystem::path& path);
void write_random_file(const std::filesystem::path& path, std::size_t size, unsigned seed);
// The fault server's content: byte i is i % 251.
void write_pattern_file(const std::filesystem::path& path, std::size_t size);

class DownloadRun : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Serves the UI thread (the progress timer) until the task is released and its threads left.
  bool WaitReleased(int id, int limit_ms = 180000);
  bool WaitForEvent(std::int32_t code, const std::string& text, int limit_ms = 60000);
  int CountEvents(std::int32_t code, const std::string& text) const;
  std::int32_t LastCode() const;
  // Downloads url into name with threads workers; the last notification's code.
  std::int32_t Download(const std::string& url, const std::string& name, int threads = 5);
  bool Leftovers(const std::string& name) const;

  test_support::ScratchFolder site_;
};

}  // namespace engine_tests
