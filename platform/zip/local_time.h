// The calendar fields of a moment in the local time zone, safe to ask from several threads at once.
#pragma once
#include <ctime>

namespace platform::zip {

// All zeros when the system cannot express the moment.
std::tm local_time_of(std::time_t time);

}  // namespace platform::zip
