/*
 * Starts share_services.py under python3 with a fresh scratch folder as its argument; the object
 * owns the folder and the process.
 */
#include <cstdlib>
#include <string>

#include "tests/support/share_services.h"

namespace test_support {

std::filesystem::path ShareServices::start() {
  const char* source = std::getenv("MAPSWITCH_SOURCE_DIR");
  // Without the variable the script is looked for below the working directory.
  const std::string script = std::string(source ? source : ".") + "/tests/support/share_services.py";
  own_folder_ = std::make_unique<ScratchFolder>();
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"python3", script, own_folder_->path().string()});
  return own_folder_->path();
}

}  // namespace test_support
