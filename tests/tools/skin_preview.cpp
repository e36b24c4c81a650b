// The program as it starts, with another skin attached once its main window is open: skin
// <number> from 1 to 33, or 0 for none (the windows' own look). The window test photographs it
// for the contact sheet of the skins and for the comparison with the own look.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/payloads.h"
#include "app/startup.h"
#include "platform/files/files.h"
#include "platform/skin/skin.h"
#include "platform/ui/runtime.h"

int main(int argc, char** argv) {
  int number = argc > 1 ? std::atoi(argv[1]) : 0;
  if (!platform::ui::display_available()) {
    std::fputs("skin_preview: no X display\n", stderr);
    return 1;
  }
  platform::ui::init_runtime(platform::ui::Backend::Native);
  start_program();
  std::string skin;
  if (number >= 1 && number <= payloads::kSkinCount) skin = payloads::SkinTable[number - 1];
  auto attached =
      platform::skin::attach_skin(platform::files::run_directory() + "\\SkinH_EL.dll", skin);
  if (attached != platform::skin::AttachResult::Attached) return 2;
  platform::ui::run_message_loop();
  return 0;
}
