// The process's time zone, as the C library's local time reads it.
#pragma once

namespace test_support {

// Sets the TZ variable (nullptr removes it) and has the C library read it again.
void set_time_zone(const char* tz);

}  // namespace test_support
