// Reading a proxy list such as "http=host:port https=host2:port2" or a bare "host:port".
#pragma once
#include <string>
#include <string_view>

namespace platform::inet {

// The proxy address for a scheme ("http://host:port"), or "" to connect directly. Entries are
// separated by spaces or semicolons; an entry without "scheme=" serves every scheme.
std::string proxy_for(std::string_view list, std::string_view scheme);

}  // namespace platform::inet
