#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/files/files.h"
#include "tests/support/environment.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::KeptVariable;
using test_support::ScratchFolder;

bool can_create_file_in(const fs::path& folder) {
  const fs::path probe = folder / "probe";
  bool made = static_cast<bool>(std::ofstream(probe));
  std::error_code error;
  fs::remove(probe, error);
  return made;
}

// A folder no file can be made in, as an installed program's folder is: mode 0555, or, where the
// tests run as root (who writes through any mode), /proc, which the kernel keeps to itself.
std::optional<fs::path> unwritable_folder(const fs::path& inside) {
  const fs::path folder = inside / "installed";
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0555);
  if (!can_create_file_in(folder)) return folder;
  if (!can_create_file_in("/proc")) return fs::path("/proc");
  return std::nullopt;
}

bool is_empty_folder(const fs::path& folder) {
  return fs::is_directory(folder) && fs::directory_iterator(folder) == fs::directory_iterator();
}

// The program keeps its files in its own folder where it can write there (a portable copy, a
// build), else in the per-user data folder, made on first start; MAPSWITCH_RUN_DIR comes first.
TEST(RunDirectory, ProgramFolderWhereWritableElseTheUserDataFolder) {
  ScratchFolder scratch;
  const fs::path portable = scratch / "portable";
  fs::create_directories(portable);
  const std::optional<fs::path> installed = unwritable_folder(scratch.path());
  if (!installed) GTEST_SKIP() << "no folder here refuses new files, not even /proc";

  const fs::path home = scratch / "home";
  const fs::path data_home = scratch / "data";
  const fs::path chosen = scratch / "chosen";
  fs::create_directories(home);
  fs::create_directories(chosen);
  const std::string data_home_text = data_home.string();
  const std::string chosen_text = chosen.string();
  const struct {
    const char* what;
    fs::path program_folder;
    const char* run_dir;        // MAPSWITCH_RUN_DIR
    const char* xdg_data_home;  // XDG_DATA_HOME
    fs::path expected;
  } cases[] = {
      {"a portable copy", portable, nullptr, data_home_text.c_str(), portable},
      {"an installed copy", *installed, nullptr, data_home_text.c_str(), data_home / "mapswitch"},
      {"an installed copy, no XDG_DATA_HOME", *installed, nullptr, nullptr,
       home / ".local" / "share" / "mapswitch"},
      {"an installed copy, a relative XDG_DATA_HOME", *installed, nullptr, "data",
       home / ".local" / "share" / "mapswitch"},
      // Root may write into /usr/bin, yet a package's folder is no place for a user's files.
      {"a copy under /usr, whoever runs it", "/usr/bin", nullptr, data_home_text.c_str(),
       data_home / "mapswitch"},
      {"MAPSWITCH_RUN_DIR over an installed copy", *installed, chosen_text.c_str(),
       data_home_text.c_str(), chosen},
      {"MAPSWITCH_RUN_DIR over a portable copy", portable, chosen_text.c_str(),
       data_home_text.c_str(), chosen},
  };
  KeptVariable kept_home("HOME"), kept_data_home("XDG_DATA_HOME"), kept_run_dir("MAPSWITCH_RUN_DIR");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data_home);
    fs::remove_all(home / ".local");
    test_support::set_environment("HOME", home.c_str());
    test_support::set_environment("XDG_DATA_HOME", c.xdg_data_home);
    test_support::set_environment("MAPSWITCH_RUN_DIR", c.run_dir);

    const std::string run_directory = platform::files::run_directory_for(c.program_folder.string());
    EXPECT_EQ(platform::files::host_path(run_directory), c.expected.string());
    EXPECT_TRUE(fs::is_directory(c.expected)) << "the run directory is there after the first start";
    const std::string expected = c.expected.string();
    const bool uses_data_folder =
        expected.rfind(data_home.string(), 0) == 0 || expected.rfind(home.string(), 0) == 0;
    if (!uses_data_folder) {
      EXPECT_FALSE(fs::exists(data_home) || fs::exists(home / ".local"))
          << "no data folder is made for a copy that does not use it";
    }
  }
  EXPECT_TRUE(is_empty_folder(portable)) << "trying the program's folder leaves nothing there";
}

}  // namespace
