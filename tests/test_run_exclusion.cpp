// One run per temporary file: the claim that keeps a second run, of this process or another,
// away from a download's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/files/file_lock.h"
#include "platform/files/files.h"
#include "tests/support/scratch_folder.h"

namespace {

using platform::files::FileLock;
using test_support::ScratchFolder;

std::unique_ptr<FileLock> claim(const std::filesystem::path& path, FileLock::Result& result) {
  return FileLock::acquire(platform::files::windows_path(path.string()), result);
}

TEST(FileLock, OneHolderAtATimeAndTheClaimEndsWithIt) {
  ScratchFolder folder;
  const std::filesystem::path file = folder / "a.bin!BT";
  FileLock::Result result{};
  auto first = claim(file, result);
  ASSERT_TRUE(first);
  EXPECT_EQ(result, FileLock::Result::Held);
  EXPECT_EQ(std::filesystem::file_size(file), 0u) << "made empty when missing";
  EXPECT_FALSE(claim(file, result));
  EXPECT_EQ(result, FileLock::Result::Busy);
  // Opening and closing the file elsewhere in the process (as the workers do) keeps the claim.
  { platform::files::read_file(platform::files::windows_path(file.string())); }
  EXPECT_FALSE(claim(file, result));
  EXPECT_EQ(result, FileLock::Result::Busy);
  first.reset();
  EXPECT_TRUE(claim(file, result));
  EXPECT_EQ(result, FileLock::Result::Held);
}

TEST(FileLock, AFileGoneWhileWaitingIsLookedUpAgain) {
  ScratchFolder folder;
  const std::filesystem::path file = folder / "b.bin!BT";
  FileLock::Result result{};
  auto holder = claim(file, result);
  ASSERT_TRUE(holder);
  test_support::write_host_file(file, "data");
  holder->remove_if_empty();
  EXPECT_TRUE(std::filesystem::exists(file)) << "a file with bytes is kept";
  holder->truncate();
  holder->remove_if_empty();
  EXPECT_FALSE(std::filesystem::exists(file));
  // The old claim still holds the deleted file; the name is free for a new one.
  auto next = claim(file, result);
  EXPECT_TRUE(next);
  EXPECT_EQ(result, FileLock::Result::Held);
}

TEST(FileLock, LinksAndWhatIsNoFileCannotBeClaimed) {
  ScratchFolder folder;
  test_support::write_host_file(folder / "outside", "keep me");
  std::filesystem::create_symlink(folder / "outside", folder / "link!BT");
  std::filesystem::create_directory(folder / "folder!BT");
  for (const char* name : {"link!BT", "folder!BT"}) {
    FileLock::Result result{};
    EXPECT_FALSE(claim(folder / name, result)) << name;
    EXPECT_EQ(result, FileLock::Result::Unusable) << name;
  }
  EXPECT_EQ(test_support::read_host_file(folder / "outside"), "keep me");
}

}  // namespace
