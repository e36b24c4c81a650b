// The files twin on Windows: the core's Windows paths (GBK, Chinese names) reach the system's
// wide-character calls unchanged, attributes are the file's own, and the writes the engine relies
// on (a sized file written at offsets by several threads, whole-file replacement) work.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/profile.h"
#include "platform/files/random_access_file.h"
#include "tests/windows/wine_detection.h"

namespace {

namespace fs = std::filesystem;
namespace files = platform::files;
using test_support::running_under_wine;

class FilesWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              (L"mapswitch-文件-" + std::to_wstring(::GetCurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    gbk_folder_ = files::windows_path(utf8(folder_));
  }
  void TearDown() override {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder_, error); !error && it != fs::end(it);
         it.increment(error)) {
      ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);  // read-only ones too
    }
    fs::remove_all(folder_, error);
  }

  static std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  }
  // The system's view of a GBK name inside the folder.
  fs::path wide(const wchar_t* name) const { return folder_ / name; }
  std::string gbk(const std::string& name_gbk) const { return gbk_folder_ + "\\" + name_gbk; }

  fs::path folder_;
  std::string gbk_folder_;
};

TEST_F(FilesWindows, ChinesePathsReachTheSystemUnchanged) {
  ASSERT_TRUE(files::create_directory(gbk("地图包")));
  EXPECT_TRUE(fs::is_directory(wide(L"地图包")));
  EXPECT_FALSE(files::create_directory(gbk("地图包")));
  ASSERT_TRUE(files::write_file(gbk("地图包\\官方.zip"), "PK"));
  EXPECT_TRUE(fs::is_regular_file(wide(L"地图包\\官方.zip")));
  EXPECT_TRUE(files::exists(gbk("地图包/官方.zip")));  // either separator
  EXPECT_TRUE(files::is_file(gbk("地图包\\官方.zip")));
  EXPECT_TRUE(files::is_directory(gbk("地图包")));
  EXPECT_EQ(files::read_file(gbk("地图包\\官方.zip")), "PK");
  EXPECT_EQ(files::host_path(gbk("地图包")), utf8(wide(L"地图包")));
}

TEST_F(FilesWindows, RenameReplacesAndDeleteRemoves) {
  ASSERT_TRUE(files::write_file(gbk("新.txt"), "new"));
  ASSERT_TRUE(files::write_file(gbk("旧.txt"), "old"));
  EXPECT_TRUE(files::rename_file(gbk("新.txt"), gbk("旧.txt")));
  EXPECT_EQ(files::read_file(gbk("旧.txt")), "new");
  EXPECT_FALSE(files::exists(gbk("新.txt")));
  EXPECT_TRUE(files::delete_file(gbk("旧.txt")));
  EXPECT_FALSE(files::exists(gbk("旧.txt")));
  EXPECT_FALSE(files::delete_file(gbk("旧.txt")));
  EXPECT_FALSE(files::read_file(gbk("旧.txt")).has_value());
}

TEST_F(FilesWindows, AttributesAreTheFilesOwn) {
  ASSERT_TRUE(files::write_file(gbk("皮肤.dll"), "x"));
  const struct {
    files::Attributes set;
    DWORD system_bits;
  } cases[] = {
      {{false, true, false}, FILE_ATTRIBUTE_HIDDEN},
      {{true, false, true}, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
      {{true, true, true}, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
      {{false, false, false}, 0},
  };
  for (const auto& c : cases) {
    files::set_attributes(gbk("皮肤.dll"), c.set);
    constexpr DWORD kOurs = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    // Wine reports every file as ready for archiving, whatever was set.
    const DWORD checked = running_under_wine() ? kOurs & ~FILE_ATTRIBUTE_ARCHIVE : kOurs;
    EXPECT_EQ(::GetFileAttributesW(wide(L"皮肤.dll").c_str()) & checked, c.system_bits & checked);
    const files::Attributes back = files::attributes(gbk("皮肤.dll"));
    EXPECT_EQ(back.read_only, c.set.read_only);
    EXPECT_EQ(back.hidden, c.set.hidden);
    if (!running_under_wine()) {
      EXPECT_EQ(back.archive, c.set.archive);
    }
  }
}

TEST_F(FilesWindows, WindowsPathOfAHostPathKeepsTheDrivesRoot) {
  EXPECT_EQ(files::windows_path("C:/"), "C:\\");
  EXPECT_EQ(files::windows_path(reinterpret_cast<const char*>(u8"C:/游戏/")), "C:\\游戏");
  EXPECT_EQ(files::windows_path("relative/a.txt"), "relative\\a.txt");
  EXPECT_EQ(files::wine_prefix(), "");
  // The core walks a path level by level from its drive: a drive alone is its root.
  EXPECT_EQ(files::host_path("C:"), "C:\\");
  EXPECT_TRUE(files::is_directory("C:"));
}

TEST_F(FilesWindows, SegmentsWrittenByFiveThreadsLandAtTheirOffsets) {
  constexpr std::int64_t kSegment = 1 << 20;
  ASSERT_TRUE(files::set_file_size(gbk("下载.bin!BT"), 5 * kSegment));
  EXPECT_EQ(fs::file_size(wide(L"下载.bin!BT")), static_cast<std::uintmax_t>(5 * kSegment));
  std::vector<std::thread> writers;
  std::vector<bool> written(5, false);
  for (int i = 0; i < 5; ++i) {
    writers.emplace_back([&, i] {
      files::RandomAccessFile file(gbk("下载.bin!BT"));
      bool ok = file.is_open();
      const std::string block(64 * 1024, static_cast<char>('a' + i));
      for (std::int64_t at = i * kSegment; ok && at < (i + 1) * kSegment; at += block.size()) {
        ok = file.write_at(at, block);
      }
      written[i] = ok;
    });
  }
  for (auto& writer : writers) writer.join();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(written[i]) << "segment " << i;
  EXPECT_TRUE(files::sync_file_data(gbk("下载.bin!BT")));
  std::ifstream in(wide(L"下载.bin!BT"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  in.close();  // an open file cannot be deleted on Windows
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(5 * kSegment));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(bytes.find_first_not_of(static_cast<char>('a' + i), i * kSegment),
              i == 4 ? std::string::npos : static_cast<std::size_t>((i + 1) * kSegment));
  }
  EXPECT_FALSE(files::RandomAccessFile(gbk("没有.bin")).is_open());
  EXPECT_TRUE(files::delete_directory_tree(gbk_folder_));
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(FilesWindows, ProfileWritesReplaceTheFileWholeAndLeaveNothingBehind) {
  const std::string config = gbk("任务.bin!BT.Config");
  ASSERT_TRUE(files::write_profile_strings(config, {{"Task", "LocatName", "C:\\下载\\a.zip"},
                                                   {"Info", "Thread1", "8"}}));
  ASSERT_TRUE(files::write_profile_string(config, "Info", "Thread1", "16"));
  EXPECT_EQ(files::read_profile_string(config, "task", "locatname", ""), "C:\\下载\\a.zip");
  EXPECT_EQ(files::read_profile_string(config, "Info", "Thread1", ""), "16");
  EXPECT_EQ(files::read_file(config),
            "[Task]\r\nLocatName=C:\\下载\\a.zip\r\n[Info]\r\nThread1=16\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 1);  // no temporary file left
}

// The program keeps its files beside itself where it can make a file there, else in
// %LOCALAPPDATA%\mapswitch, made on first start; MAPSWITCH_RUN_DIR comes first. A folder that is
// not there stands in for one the user cannot write (Program Files): Wine lets root write anywhere.
// An installed copy (its setup program's marker beside it) always keeps its files in
// %LOCALAPPDATA%\mapswitch, even where it could write beside itself (an administrator, Wine):
// else its uninstaller would delete the user's map packs with it, or leave them behind.
TEST_F(FilesWindows, RunDirectoryIsTheProgramFolderWhereWritableElseLocalAppData) {
  const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
  ASSERT_TRUE(local && *local);
  const fs::path data_folder = fs::path(local) / L"mapswitch";
  const bool data_folder_was_there = fs::exists(data_folder);
  // ASCII: the variable is read through the narrow environment.
  const fs::path chosen =
      fs::temp_directory_path() / ("mapswitch-run-" + std::to_string(::GetCurrentProcessId()));
  fs::create_directories(chosen);
  const std::string chosen_text = utf8(chosen);
  // A writable folder that an installer filled: the marker beside the program.
  const fs::path installed =
      fs::temp_directory_path() / (L"mapswitch-已安装-" + std::to_wstring(::GetCurrentProcessId()));
  fs::create_directories(installed);
  std::ofstream(installed / MAPSWITCH_INSTALLED_MARKER) << "installed\r\n";
  const struct {
    const char* what;
    fs::path program_folder;
    const char* run_dir;  // MAPSWITCH_RUN_DIR
    fs::path expected;
  } cases[] = {
      {"a portable copy", folder_, nullptr, folder_},
      {"a copy in a folder it cannot write", wide(L"无此文件夹"), nullptr, data_folder},
      {"an installed copy in a writable folder", installed, nullptr, data_folder},
      {"MAPSWITCH_RUN_DIR over a copy it cannot write", wide(L"无此文件夹"), chosen_text.c_str(),
       chosen},
      {"MAPSWITCH_RUN_DIR over an installed copy", installed, chosen_text.c_str(), chosen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::_putenv_s("MAPSWITCH_RUN_DIR", c.run_dir ? c.run_dir : "");
    const std::string run_directory = files::run_directory_for(utf8(c.program_folder));
    EXPECT_EQ(files::host_path(run_directory), utf8(c.expected));
    EXPECT_TRUE(fs::is_directory(c.expected));
  }
  ::_putenv_s("MAPSWITCH_RUN_DIR", "");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 0) << "trying the folder leaves no file";
  EXPECT_EQ(std::distance(fs::directory_iterator(installed), {}), 1)
      << "an installed copy's folder gets nothing but its marker";
  std::error_code error;
  fs::remove_all(chosen, error);
  fs::remove_all(installed, error);
  if (!data_folder_was_there) fs::remove(data_folder, error);
}

}  // namespace
