// The skin library's loader on Windows: exactly the named file, refused when it is no loadable
// library, and the export found in the real DLL.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "platform/files/host_paths.h"
#include "platform/skin/skin.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::skin::AttachResult;
using platform::skin::attach_skin;
using test_support::read_host_file;
using test_support::ScratchFolder;
using test_support::write_host_file;

std::string built(const char* variable) {
  const char* path = std::getenv(variable);
  return path ? read_host_file(path) : std::string();
}

std::string windows_path_of(const fs::path& host) {
  return platform::files::windows_path(platform::files::utf8_of(host));
}

TEST(SkinLoaderWindows, TakesOnlyALoadableLibraryWithTheFunction) {
  const std::string library = built("MAPSWITCH_SKIN_LIBRARY");
  const std::string without_function = built("MAPSWITCH_LIBRARY_WITHOUT_ATTACH");
  ASSERT_GT(library.size(), 4096u);
  ASSERT_FALSE(without_function.empty());
  struct Case {
    const char* what;
    std::string bytes;  // written as the library's file, unless missing
    bool missing;
    AttachResult expected;
  };
  const Case cases[] = {
      {"the built library", library, false, AttachResult::Attached},
      {"cut in half", library.substr(0, library.size() / 2), false, AttachResult::LibraryNotFound},
      {"cut after its headers", library.substr(0, 1024), false, AttachResult::LibraryNotFound},
      {"the last byte missing", library.substr(0, library.size() - 1), false, AttachResult::LibraryNotFound},
      {"an ELF shared object", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(4096, '\0'), false,
       AttachResult::LibraryNotFound},
      {"a text", "SkinH_AttachRes", false, AttachResult::LibraryNotFound},
      {"empty", "", false, AttachResult::LibraryNotFound},
      {"no file", "", true, AttachResult::LibraryNotFound},
      {"a library without the function", without_function, false, AttachResult::FunctionMissing},
      // Its image is whole; only the symbols that follow it are cut.
      {"that library, unstripped, cut by its last byte", without_function.substr(0, without_function.size() - 1),
       false, AttachResult::LibraryNotFound},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    // Every case its own file name: a DLL once loaded stays loaded under its path.
    const fs::path file = folder / ("SkinH_EL" + std::to_string(++number) + ".dll");
    if (!c.missing) write_host_file(file, c.bytes);
    EXPECT_EQ(attach_skin(windows_path_of(file), ""), c.expected);
  }
}

// A bare name must not reach a library that the search path would find: the program names the
// file in its run directory and means that one.
TEST(SkinLoaderWindows, NeverLooksAlongTheSearchPath) {
  ScratchFolder elsewhere, current;
  write_host_file(elsewhere / "SkinH_EL.dll", built("MAPSWITCH_SKIN_LIBRARY"));
  ASSERT_TRUE(::SetDllDirectoryW(elsewhere.path().wstring().c_str()));
  const fs::path before = fs::current_path();
  fs::current_path(current.path());
  EXPECT_EQ(attach_skin("SkinH_EL.dll", ""), AttachResult::LibraryNotFound);
  // Named as the file in the current folder, it is found.
  write_host_file(current / "SkinH_EL.dll", built("MAPSWITCH_SKIN_LIBRARY"));
  EXPECT_EQ(attach_skin("SkinH_EL.dll", ""), AttachResult::Attached);
  fs::current_path(before);
  ::SetDllDirectoryW(nullptr);
}

}  // namespace
