/*
 * Sets or removes TZ, and tzset makes later local-time conversions read it.
 */
#include <stdlib.h>
#include <time.h>

#include "tests/support/time_zone.h"

namespace test_support {

void set_time_zone(const char* tz) {
  tz ? ::setenv("TZ", tz, 1) : ::unsetenv("TZ");
  ::tzset();
}

}  // namespace test_support
