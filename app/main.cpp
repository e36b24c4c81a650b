/*
 * Exits with 1 when no X display exists; otherwise runs the program on the native runtime.
 */
#include <cstdio>

#include "app/startup.h"
#include "platform/ui/runtime.h"

int main() {
  if (!platform::ui::display_available()) {
    std::fputs("mapswitch: no X display to show its window on (is DISPLAY set?)\n", stderr);
    return 1;
  }
  platform::ui::init_runtime(platform::ui::Backend::Native);
  run_program();
  return 0;
}
