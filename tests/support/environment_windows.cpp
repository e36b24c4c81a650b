#include <stdlib.h>
#include <time.h>

#include "tests/support/environment.h"

namespace test_support {

void set_environment(const char* name, const char* value) {
  ::_putenv_s(name, value ? value : "");  // an empty value removes the variable
}

void set_time_zone(const char* tz) {
  set_environment("TZ", tz);
  ::_tzset();
}

}  // namespace test_support
