/*
 * Uses localtime_s, whose arguments are reversed and which returns zero on success.
 */
#include <time.h>

#include "platform/zip/local_time.h"

namespace platform::zip {

std::tm local_time_of(std::time_t time) {
  std::tm local{};
  if (localtime_s(&local, &time) != 0) return std::tm{};
  return local;
}

}  // namespace platform::zip
