// Downloads URL into FILE with the window's configuration (5 workers, 20 KiB blocks, the 1 ms
// wait before each read) and prints the longest engine tick: how long the UI thread was blocked
// at most, autosaves included.
#include <cstdio>
#include <string>

#include "engine/clock.h"
#include "engine/download_engine.h"
#include "engine/notify.h"
#include "platform/files/files.h"
#include "platform/ui/runtime.h"

namespace {

int ticks = 0;

void on_progress(std::int32_t, std::int32_t, std::int32_t, float, float, float) { ++ticks; }
void on_state(std::int32_t, std::int32_t, std::string_view, std::string_view) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tick_bench URL FILE\n");
    return 2;
  }
  platform::ui::init_runtime(platform::ui::Backend::ModelOnly);
  engine::DownloadEngine engine;
  engine.BT_初始化(nullptr, on_progress, on_state);
  engine::DownloadTaskSpec spec;
  spec.Url = argv[1];
  spec.DownUrl = "/";
  spec.LocatName = platform::files::windows_path(argv[2]);
  spec.Size = 20480;
  spec.InitThreadCount = 5;
  engine::longest_engine_tick_us(true);
  const std::int32_t id = engine.CreateTask(spec);
  engine::TaskOutcome outcome;
  if (id > 0) {
    while (!(outcome = engine.WaitTask(static_cast<std::uint8_t>(id), 100)).ended) {
    }
  }
  const long long longest = engine::longest_engine_tick_us();
  engine.Shutdown(nullptr);
  std::printf("outcome %d, %d ticks, longest tick %.1f ms\n", outcome.code, ticks, longest / 1000.0);
  return outcome.code == engine::kNotifyComplete ? 0 : 1;
}
