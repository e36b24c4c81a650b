// How finely the system times the runtime's waits. Internal to platform/ui.
#pragma once

namespace platform::ui {

// Makes timed waits end within about a millisecond of their due time for the rest of the process.
// Linux does so already; Windows rounds them up to its 15.6 ms tick unless asked, which would make
// every wait of the engine's loops (200 ms apart starts, 1 ms polls) slow.
void request_fine_wait_resolution();

}  // namespace platform::ui
