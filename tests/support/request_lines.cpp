// The header lines of recorded requests, the same whichever system started the servers.
#include "tests/support/peer_servers.h"

namespace test_support {

std::string caller_lines(const std::string& raw) {
  std::string lines;
  std::size_t start = raw.find("\r\n") + 2;
  for (std::size_t end; (end = raw.find("\r\n", start)) != std::string::npos && end > start;
       start = end + 2) {
    const std::string line = raw.substr(start, end - start + 2);
    if (!line.starts_with("Host: ") && !line.starts_with("User-Agent: ")) lines += line;
  }
  return lines;
}

}  // namespace test_support
