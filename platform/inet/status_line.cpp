/*
 * Reads the three-digit status code following "HTTP/<version> ", returning 0 for any other shape.
 */
#include "platform/inet/status_line.h"

namespace platform::inet {

int status_code_of(std::string_view status_line) {
  if (!status_line.starts_with("HTTP/")) return 0;
  const std::size_t space = status_line.find(' ');
  if (space == std::string_view::npos || status_line.size() < space + 4) return 0;
  int code = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    const char digit = status_line[i];
    if (digit < '0' || digit > '9') return 0;
    code = code * 10 + (digit - '0');
  }
  const std::size_t after = space + 4;
  // For example, "HTTP/1.1 2000" reads digits 200, then meets '0' here and returns 0.
  if (after < status_line.size() && status_line[after] != ' ' && status_line[after] != '\r' &&
      status_line[after] != '\n')
    return 0;
  // Codes below 100, such as "099", also count as malformed.
  return code < 100 ? 0 : code;
}

}  // namespace platform::inet
