// The outside hosts the program talks to. Each is fixed at build time and can be pointed
// elsewhere (the demo's and the tests' servers on 127.0.0.1) with MAPSWITCH_<NAME>_HOST.
#pragma once
#include <string>

namespace web {

enum class Host {
  Pack,       // serves the nine map packs under /skinvault/
  Publisher,  // the publisher's page opened at every start
  PublicIpService,       // tells the machine's public address
  IpLocationService,     // tells the network and region of an address
  ShareResolverService,  // turns a share link's pick code into mirror addresses
  StorageApiService,     // the storage API the resolver's first answer is forwarded to
  ShareLinkMarker,       // the storage service's domain: an address holding it is a share link
};

// "host" or "host:port", no scheme, no path.
std::string host_name(Host host);
// The host's home page, "http://<host>/": a bare host is no address to a browser or an opener,
// which take it for a file name.
std::string home_page(Host host);

}  // namespace web
