#include "platform/inet/proxy_list.h"

namespace platform::inet {

std::string proxy_for(std::string_view list, std::string_view scheme) {
  std::string chosen;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find_first_of(" ;", start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view entry = list.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (chosen.empty()) chosen = entry;
    } else if (entry.substr(0, equals) == scheme) {
      chosen = entry.substr(equals + 1);
      break;
    }
  }
  if (chosen.empty() || chosen.find("://") != std::string::npos) return chosen;
  return "http://" + chosen;
}

}  // namespace platform::inet
