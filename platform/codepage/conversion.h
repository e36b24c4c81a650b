// One conversion routine for every code-page routine of this folder: iconv on Linux, the
// system's MultiByteToWideChar/WideCharToMultiByte on Windows. Code pages are named "UTF-8",
// "CP936" and "CP950".
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::codepage {

// What a conversion does with input it cannot convert: stop there, or write the replacement and
// skip as many input bytes as skip() says (at least one).
struct OnUnconvertible {
  using Skip = std::size_t (*)(std::string_view rest);

  static OnUnconvertible stop_there() { return {true, {}, nullptr}; }
  static OnUnconvertible replace(std::string_view replacement, Skip skip = nullptr) {
    return {false, replacement, skip};
  }

  bool stop;
  std::string_view replacement;
  Skip skip;  // one byte when null
};

// "" when the system knows either code page not.
std::string convert_code_page(const char* to, const char* from, std::string_view input,
                              const OnUnconvertible& on_unconvertible);

}  // namespace platform::codepage
