// Reading an HTTP header block: a status or request line, then "Name: value" lines, each ending in
// CR LF (a bare LF is taken as well). The one reader of header lines for the internet layer and
// the engine; names compare in any letter case.
#pragma once
#include <string>
#include <string_view>

#include "base/ascii_case.h"

namespace base::http {

// Calls visit(line) for every line of the block, without its line end, until visit returns true;
// whether it did.
template <typename Visit>
bool any_line(std::string_view block, Visit&& visit) {
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    std::string_view line = block.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (visit(line)) return true;
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 1);
  }
  return false;
}

// The value of line, blanks around it removed, when line is a header line named name.
inline bool value_of_line(std::string_view line, std::string_view name, std::string_view& value) {
  if (line.size() <= name.size() || line[name.size()] != ':' ||
      !ascii::starts_with_ignoring_case(line, name)) {
    return false;
  }
  value = line.substr(name.size() + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return true;
}

inline bool has_header(std::string_view block, std::string_view name) {
  std::string_view value;
  return any_line(block, [&](std::string_view line) { return value_of_line(line, name, value); });
}

// The value of the first line named name; "" when there is none.
inline std::string header_value(std::string_view block, std::string_view name) {
  std::string_view value;
  if (!any_line(block, [&](std::string_view line) { return value_of_line(line, name, value); })) return "";
  return std::string(value);
}

}  // namespace base::http
