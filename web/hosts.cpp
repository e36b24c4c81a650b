/*
 * Maps each Host to an environment variable name and a built-in host name. host_name reads the
 * variable on every call, so a change to the environment takes effect at the next request.
 */
#include "web/hosts.h"

#include <cstdlib>

namespace web {
namespace {

struct HostSetting {
  const char* variable;
  const char* built_in;
};

HostSetting setting(Host host) {
  switch (host) {
    case Host::Pack:
      return {"MAPSWITCH_PACK_HOST", "maps.xishishe.cn"};
    case Host::Publisher:
      return {"MAPSWITCH_PUBLISHER_HOST", "www.xishishe.cn"};
    case Host::PublicIpService:
      return {"MAPSWITCH_PUBLIC_IP_HOST", "pv.sohu.com"};
    case Host::IpLocationService:
      return {"MAPSWITCH_IP_LOCATION_HOST", "int.dpool.sina.com.cn"};
    case Host::ShareResolverService:
      return {"MAPSWITCH_SHARE_RESOLVER_HOST", "share.xishishe.cn"};
    case Host::StorageApiService:
      return {"MAPSWITCH_STORAGE_API_HOST", "storage.xishishe.cn"};
    case Host::ShareLinkMarker:
      return {"MAPSWITCH_SHARE_LINK_HOST", "115.com"};
  }
  // Reached only for a value outside the enumerators, which gets empty texts.
  return {"", ""};
}

}  // namespace

std::string host_name(Host host) {
  HostSetting s = setting(host);
  const char* overridden = std::getenv(s.variable);
  // A variable that is set but empty counts as unset, and the built-in name is used.
  return overridden && *overridden ? overridden : s.built_in;
}

std::string home_page(Host host) { return "http://" + host_name(host) + "/"; }

}  // namespace web
