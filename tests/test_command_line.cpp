// mapswitch-dl as its users run it: the real program against the fault server, with its exit
// code, what it prints and what it leaves on the disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/build_folder.h"
#include "tests/support/environment.h"
#include "tests/support/peer_servers.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_support::FaultServer;
using test_support::KeptVariable;
using test_support::ScratchFolder;

// mapswitch-dl started in folder with arguments; its standard error goes to a file.
class Downloader {
 public:
  Downloader(const fs::path& folder, const std::vector<std::string>& arguments)
      : log_(folder / "stderr.log") {
    const std::string program = (test_support::build_folder() / "mapswitch-dl").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      const int log = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(log, 2);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Downloader() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void interrupt() const { ::kill(pid_, SIGINT); }
  // The exit code, or -1 when the program still runs after limit.
  int wait(std::chrono::milliseconds limit) {
    const auto due = Clock::now() + limit;
    while (Clock::now() < due) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  std::string printed() const { return test_support::read_host_file(log_); }

 private:
  fs::path log_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

bool wait_for_file(const fs::path& path, std::chrono::seconds limit) {
  const auto due = Clock::now() + limit;
  while (!fs::exists(path)) {
    if (Clock::now() > due) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Names and addresses that the engine would change on its way (its texts are GBK, its paths use
// "\" as a separator) are refused before anything is asked for or written; so is a FILE that is a
// folder.
TEST(CommandLine, RefusesWhatTheEngineWouldFetchOrWriteElsewhere) {
  FaultServer server;
  const std::string file_url = server.url("/file/f?size=5000");
  const struct {
    const char* what;
    std::string url;
    std::string file;
    const char* says;
  } cases[] = {
      {"a file name without a GBK form", file_url, "map-\xF0\x9F\x98\x80.bin", "GBK"},
      {"a backslash in the file name", file_url, "x\\y.bin", "separator"},
      {"an address without a GBK form", server.url("/file/\xF0\x9F\x98\x80?size=5000"), "a.bin", "GBK"},
      {"a folder as the file", file_url, "folder", "folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    test_support::write_host_file(folder / "x" / "y.bin", "kept");
    fs::create_directory(folder / "folder");
    Downloader run(folder.path(), {"-q", c.url, c.file});
    EXPECT_EQ(run.wait(std::chrono::seconds(60)), 2);
    EXPECT_NE(run.printed().find(c.says), std::string::npos) << run.printed();
    EXPECT_TRUE(test_support::read_host_file(folder / "x" / "y.bin") == "kept") << "x/y.bin was overwritten";
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
      left.push_back(fs::relative(entry.path(), folder.path()).string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder", "stderr.log", "x", "x/y.bin"}));
  }
  EXPECT_TRUE(server.requests().empty()) << "nothing is asked for";
}

// --version prints the build's version on standard output and nothing else, also beside other
// arguments: scripts and packages read it from there.
TEST(CommandLine, VersionPrintsTheBuildsVersion) {
  const std::string program = (test_support::build_folder() / "mapswitch-dl").string();
  const std::string expected = std::string("mapswitch-dl ") + MAPSWITCH_VERSION + "\n";
  const char* const command_lines[] = {" --version", " -q --version http://127.0.0.1:1/x x.bin"};
  for (const char* arguments : command_lines) {
    SCOPED_TRACE(arguments);
    int status = -1;
    const std::string printed = test_support::run_command(program + arguments + " 2>/dev/null", &status);
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(status, 0);
  }
}

// Also for a user who has Wine: the engine then names the file through the prefix's z: link,
// which is the same folder.
TEST(CommandLine, ACompleteFileExitsZero) {
  FaultServer server;
  for (const bool with_prefix : {false, true}) {
    SCOPED_TRACE(with_prefix ? "a Wine prefix whose z: is /" : "no Wine prefix");
    ScratchFolder folder;
    KeptVariable kept_prefix("WINEPREFIX");
    const fs::path prefix = folder / "prefix";
    if (with_prefix) {
      fs::create_directories(prefix / "dosdevices");
      fs::create_directory_symlink("/", prefix / "dosdevices" / "z:");
    }
    test_support::set_environment("WINEPREFIX", prefix.c_str());
    Downloader run(folder.path(), {"-q", "-n", "3", server.url("/file/c?size=300000"), "c.bin"});
    EXPECT_EQ(run.wait(std::chrono::seconds(120)), 0) << run.printed();
    EXPECT_EQ(fs::file_size(folder / "c.bin"), 300000u);
  }
}

// Ctrl-C pauses; a pause that cannot complete (workers in a stalled read, a size probe that gets
// no answer) does not hold the program: the probe is interrupted, and a second Ctrl-C ends it at
// once. Exit 3 only when a resume file is there to resume from.
TEST(CommandLine, CtrlCEndsWithinMomentsAndSaysWhatWasKept) {
  FaultServer server;
  const struct {
    const char* what;
    std::string path;
    bool resume_file_first;  // interrupted once the autosave has written the resume file (it
                             // saves at whole percent 0: the stall comes below 1 %)
    int interrupts;
    // Whether a resume file must be there at the end; unset where it depends on whether the
    // autosave came before the interrupt (it may save a run that has no byte yet).
    std::optional<bool> keeps;
  } cases[] = {
      {"a size probe without answer", "/stall-headers", false, 1, false},
      // A whole block of the default size per worker, still below 1 % of the file.
      {"workers stalled after some bytes", "/file/s?size=500000000&stall=300000", true, 2, true},
      {"workers stalled before any byte", "/file/z?size=50000000&stall=0", false, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    Downloader run(folder.path(), {server.url(c.path), "d.bin"});
    if (c.resume_file_first) {
      ASSERT_TRUE(wait_for_file(folder / "d.bin!BT.Config", std::chrono::seconds(30)));
    } else {
      ASSERT_TRUE(wait_for_file(folder / "stderr.log", std::chrono::seconds(30)));
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the requests are out
    }
    const auto before = Clock::now();
    for (int i = 0; i < c.interrupts; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      run.interrupt();
    }
    const int code = run.wait(std::chrono::seconds(60));
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(3)) << "a stalled read waits 30 s";
    const bool kept = fs::exists(folder / "d.bin!BT.Config");
    if (c.keeps) {
      EXPECT_EQ(kept, *c.keeps);
    }
    EXPECT_EQ(code, kept ? 3 : 1);
    const char* says = kept ? "run the same command again" : "nothing was saved";
    EXPECT_NE(run.printed().find(says), std::string::npos) << run.printed();
    if (!kept) {
      EXPECT_EQ(run.printed().find("paused;"), std::string::npos) << run.printed();
    }
  }
}

}  // namespace
