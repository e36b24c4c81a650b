/*
 * Fixture that starts the program in the model-only window runtime. SetUp replaces PATH with a
 * folder that does not exist, and TearDown puts it back, then ends the program and resets the
 * runtime. The helpers make or remove entries in the prefix's map pack folder and read each pack
 * button's disabled state.
 */
#include "tests/support/main_window_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "app/catalogue.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "platform/ui/runtime.h"

namespace test_support {

void MainWindowTest::SetUp() {
  platform::ui::init_runtime(platform::ui::Backend::ModelOnly);
  platform::ui::reset_model_runtime();
  // Keep the start-up from handing the publisher's page to a browser.
  saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent", 1);
}

void MainWindowTest::TearDown() {
  ::setenv("PATH", saved_path_.c_str(), 1);
  platform::ui::end_program(0);
  platform::ui::reset_model_runtime();
}

void MainWindowTest::StartProgram() { ::start_program(); }

void MainWindowTest::PutInMapPackFolder(const std::string& name, bool folder) {
  std::filesystem::create_directories(prefix_.map_pack_folder());
  if (folder) {
    // Names arrive as GBK and pass through utf8() to form the host path.
    std::filesystem::create_directories(prefix_.map_pack_folder() / utf8(name));
  } else {
    write_host_file(prefix_.map_pack_folder() / utf8(name), "PK");
  }
}

void MainWindowTest::RemoveFromMapPackFolder(const std::string& name) {
  std::filesystem::remove_all(prefix_.map_pack_folder() / utf8(name));
}

std::vector<bool> MainWindowTest::PackButtonsDisabled() {
  std::vector<bool> states;
  for (const MapEntry& pack : pack_entries()) {
    states.push_back(main_window().control(pack.button).disabled());
  }
  return states;
}

}  // namespace test_support
