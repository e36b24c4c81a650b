// What the Windows twins of the test peers share. Internal to tests/support.
#pragma once
#include <string>

namespace test_support {

// A value of the peers.env that tests/windows/peers.sh wrote (MAPSWITCH_PEERS names its folder);
// throws when there is none.
std::string peer_setting(const std::string& name);

}  // namespace test_support
