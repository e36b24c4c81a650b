// The process's environment and time zone, as the C library and the code under test read them.
#pragma once

namespace test_support {

// Sets a variable (nullptr removes it).
void set_environment(const char* name, const char* value);

// Sets the TZ variable (nullptr removes it) and has the C library read it again.
void set_time_zone(const char* tz);

}  // namespace test_support
