// Traditional and simplified Chinese characters.
#pragma once
#include <string>
#include <string_view>

namespace platform::codepage {

// The GBK text with its traditional Chinese characters turned into simplified ones: on Linux by
// OpenCC's "t2s" tables (phrases too), on Windows by the system's LCMAP_SIMPLIFIED_CHINESE. The
// text comes back unchanged when the conversion is not available.
std::string traditional_to_simplified(std::string_view gbk);

}  // namespace platform::codepage
