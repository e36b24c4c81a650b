/*
 * Uses localtime_r, which writes into the caller's struct.
 */
#include <time.h>

#include "platform/zip/local_time.h"

namespace platform::zip {

std::tm local_time_of(std::time_t time) {
  std::tm local{};
  if (!localtime_r(&time, &local)) return std::tm{};
  return local;
}

}  // namespace platform::zip
