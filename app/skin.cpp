#include "app/skin.h"

#include <string>
#include <string_view>

#include "app/payloads.h"
#include "platform/files/files.h"
#include "platform/skin/skin.h"
#include "platform/ui/runtime.h"

namespace {

std::string skin_library_path() { return platform::files::run_directory() + "\\SkinH_EL.dll"; }

}  // namespace

void ExtractSkinLibrary() {
  std::string path = skin_library_path();
  // An existing file is used whatever it holds.
  if (platform::files::exists(path)) return;
  // A half-written library would be loaded, and fail, at every later start: leave none instead,
  // so that the next start writes it again.
  if (!platform::files::write_file(path, payloads::kSkinLibrary)) {
    platform::files::delete_file(path);
    return;
  }
  platform::files::set_attributes(path, {.read_only = false, .hidden = true, .archive = false});
}

void ApplySkin(int number) {
  ExtractSkinLibrary();
  // The library gets a copy of its own, as a caller that frees its buffer afterwards would give.
  std::string skin;
  if (number >= 1 && number <= payloads::kSkinCount) skin = payloads::SkinTable[number - 1];
  auto result = platform::skin::attach_skin(skin_library_path(), skin);
  if (result == platform::skin::AttachResult::Attached) return;
  platform::ui::message_box("无法调用 SkinH_EL.dll 中的函数 SkinH_AttachRes，程序将退出。", "错误");
  platform::ui::end_program_at_once(-1);
}
