#include "tests/support/peer_servers_windows.h"
#include "tests/support/share_services.h"

namespace test_support {

// Python does not run under Wine: tests/windows/peers.sh starts the services on the Linux side.
std::filesystem::path ShareServices::start() { return peer_setting("share_folder"); }

}  // namespace test_support
