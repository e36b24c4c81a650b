#include "platform/inet/curl_library.h"

namespace platform::inet {

ConnectionCache::ConnectionCache() : connections_(std::make_unique<Connections>()) {
  ensure_curl_ready();
  connections_->multi = curl_multi_init();
}

ConnectionCache::~ConnectionCache() {
  if (connections_->multi) curl_multi_cleanup(connections_->multi);  // closes what is still open
}

}  // namespace platform::inet
