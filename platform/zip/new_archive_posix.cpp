/*
 * Hands the UTF-8 path unchanged to minizip's default file functions.
 */
#include "platform/zip/new_archive.h"

namespace platform::zip {

zipFile open_new_archive(const std::string& host_path) {
  return zipOpen64(host_path.c_str(), APPEND_STATUS_CREATE);
}

}  // namespace platform::zip
