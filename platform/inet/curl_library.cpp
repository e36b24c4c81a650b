/*
 * Holds what every transfer shares: libcurl's global initialisation, run once, the cookie share
 * handle, made on first use, and the extra CA file path, read and written under its own mutex.
 */
#include "platform/inet/curl_library.h"

namespace platform::inet {
namespace {

// One mutex per lock kind, indexed by the curl_lock_data value libcurl passes to the lock
// callbacks; only cookie data is shared here.
std::mutex share_locks[CURL_LOCK_DATA_LAST];

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void*) { share_locks[data].lock(); }
void unlock_share(CURL*, curl_lock_data data, void*) { share_locks[data].unlock(); }

std::mutex ca_mutex;
std::string ca_file;

}  // namespace

void ensure_curl_ready() {
  static std::once_flag once;
  // Concurrent first callers block until this initialisation finishes.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

CURLSH* cookie_share() {
  // Made once and kept for the process: requests on every thread use it until the very end.
  static CURLSH* const share = [] {
    ensure_curl_ready();
    CURLSH* made = curl_share_init();
    curl_share_setopt(made, CURLSHOPT_LOCKFUNC, lock_share);
    curl_share_setopt(made, CURLSHOPT_UNLOCKFUNC, unlock_share);
    curl_share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    return made;
  }();
  return share;
}

std::string extra_ca_file() {
  std::lock_guard lock(ca_mutex);
  return ca_file;
}

void set_extra_ca_file(std::string path) {
  std::lock_guard lock(ca_mutex);
  ca_file = std::move(path);
}

}  // namespace platform::inet
