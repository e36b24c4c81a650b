// Where the build put the programs that tests run (mapswitch-dl, the skin library).
#pragma once
#include <filesystem>

namespace test_support {

// MAPSWITCH_BUILD_DIR when set; otherwise the folder above the one holding the running test
// program (build/tests/test_x -> build).
std::filesystem::path build_folder();

}  // namespace test_support
