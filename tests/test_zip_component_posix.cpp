// The ZIP component where only POSIX can make the fault: a disk that fills up, a file that cannot
// be read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/zip_fixture.h"

namespace {

using namespace test_support::zip;

// A disk that fills up while the archive is written: the file-size limit makes writes fail the
// same way, even for root.
TEST_F(ZipComponentTest, AFailedBackupKeepsThePreviousArchiveAndLeavesNoPartOfTheNew) {
  write_host_file(scratch / "LEVELS/big.bin", random_bytes(3'000'000, 4));
  write_host_file(scratch / "backup/LEVELS.zip", "previous backup");
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  limited.rlim_cur = 1'000'000;
  setrlimit(RLIMIT_FSIZE, &limited);
  bool packed = zip.compress(windows(scratch / "LEVELS"), windows(scratch / "backup/LEVELS.zip"));
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(packed);
  EXPECT_EQ(zip.failure(), Failure::WriteFailed);
  EXPECT_EQ(read_host_file(scratch / "backup/LEVELS.zip"), "previous backup");
  EXPECT_EQ(tree_of(scratch / "backup").size(), 1u) << "the partial archive is removed";
}

TEST_F(ZipComponentTest, AnUnreadableFileFailsTheBackup) {
  write_host_file(scratch / "LEVELS/locked.bin", "secret");
  fs::permissions(scratch / "LEVELS/locked.bin", fs::perms::none);
  write_host_file(scratch / "LEVELS.zip", "previous backup");
  auto backup_fails_on_reading = [&] {
    return !zip.compress(windows(scratch / "LEVELS"), windows(scratch / "LEVELS.zip")) &&
           zip.failure() == Failure::ReadFailed;
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(backup_fails_on_reading());
  } else {
    // Root reads any file: the backup runs in a child that has given its privileges up.
    fs::permissions(scratch.path(), fs::perms::all);
    pid_t child = fork();
    if (child == 0) {
      constexpr uid_t kNobody = 65534;
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
      _exit(backup_fails_on_reading() ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
  EXPECT_EQ(read_host_file(scratch / "LEVELS.zip"), "previous backup");
}

}  // namespace
