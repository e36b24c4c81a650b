// What every transfer of the process shares: libcurl's one-time set-up, the cookie store and the
// extra trusted certificates.
#pragma once
#include <curl/curl.h>

#include <mutex>
#include <set>
#include <string>

#include "platform/inet/inet.h"

namespace platform::inet {

// Initialises libcurl once, thread-safely, before the first handle is made.
void ensure_curl_ready();

// The share handle holding the process-wide cookie store; attach it with CURLOPT_SHARE.
CURLSH* cookie_share();

// "" when no extra file was given.
std::string extra_ca_file();

// A connection cache is a multi handle that outlives its requests: the library keeps a finished
// transfer's connection in the multi handle it ran in, for the next transfer there.
struct ConnectionCache::Connections {
  CURLM* multi = nullptr;
};

// The transfers an abort signal wakes: their multi handles, registered while they live.
struct AbortSignal::Waiters {
  std::mutex mutex;
  std::set<CURLM*> multis;
};

}  // namespace platform::inet
