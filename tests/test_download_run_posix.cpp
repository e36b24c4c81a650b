// The download's temporary file where only POSIX can make the fault: a disk that refuses more
// bytes, links and pipes in the file's place.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/target_file.h"
#include "platform/files/files.h"
#include "platform/files/random_access_file.h"
#include "tests/support/scratch_folder.h"

using test_support::ScratchFolder;

namespace {

TEST(TaskFile, WritesThatFailAreReported) {
  platform::files::RandomAccessFile missing(platform::files::windows_path("/nonexistent/x"));
  EXPECT_FALSE(missing.is_open());
  EXPECT_FALSE(missing.write_at(0, "abc"));
  // A full disk, as a regular file meets it: the process may not make files any longer.
  ScratchFolder folder;
  test_support::write_host_file(folder / "full", "");
  platform::files::RandomAccessFile full(platform::files::windows_path((folder / "full").string()));
  ASSERT_TRUE(full.is_open());
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = full.write_at(0, std::string(4096, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
}

// The temporary file swapped for a link to a file elsewhere, or for something that is no file:
// every way the engine opens, sizes or flushes it refuses, and the file elsewhere is untouched.
TEST(TaskFile, LinksAndWhatIsNoFileAreRefused) {
  ScratchFolder folder;
  const std::filesystem::path outside = folder / "outside.txt";
  struct Case {
    const char* kind;
    std::function<void(const std::filesystem::path&)> make;
  };
  const std::vector<Case> cases = {
      {"link to a file", [&](const auto& at) { std::filesystem::create_symlink(outside, at); }},
      {"link to nothing", [&](const auto& at) { std::filesystem::create_symlink(folder / "none", at); }},
      {"folder", [](const auto& at) { std::filesystem::create_directory(at); }},
      {"pipe", [](const auto& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
  };
  int index = 0;
  for (const Case& c : cases) {
    test_support::write_host_file(outside, "keep me");
    const std::filesystem::path temp = folder / ("t" + std::to_string(index++) + ".bin!BT");
    c.make(temp);
    const std::string path = platform::files::windows_path(temp.string());
    platform::files::RandomAccessFile file(path);
    EXPECT_FALSE(file.is_open()) << c.kind;
    EXPECT_FALSE(file.write_at(0, "written")) << c.kind;
    EXPECT_FALSE(platform::files::set_file_size(path, 4096)) << c.kind;
    EXPECT_FALSE(platform::files::sync_file_data(path)) << c.kind;
    EXPECT_EQ(engine::CreateTargetFile(path, 4096), -1) << c.kind;
    EXPECT_EQ(test_support::read_host_file(outside), "keep me") << c.kind;
    EXPECT_FALSE(std::filesystem::exists(folder / "none")) << c.kind;
  }
}

}  // namespace
