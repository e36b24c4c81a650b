/*
 * Sets or removes variables with setenv or unsetenv; tzset makes the C library reread TZ.
 */
#include <stdlib.h>
#include <time.h>

#include "tests/support/environment.h"

namespace test_support {

void set_environment(const char* name, const char* value) {
  value ? ::setenv(name, value, 1) : ::unsetenv(name);
}

void set_time_zone(const char* tz) {
  set_environment("TZ", tz);
  ::tzset();
}

}  // namespace test_support
