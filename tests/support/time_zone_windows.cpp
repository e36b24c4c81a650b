#include <stdlib.h>
#include <time.h>

#include "tests/support/time_zone.h"

namespace test_support {

void set_time_zone(const char* tz) {
  ::_putenv_s("TZ", tz ? tz : "");  // an empty value removes the variable
  ::_tzset();
}

}  // namespace test_support
