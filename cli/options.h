// The command line of mapswitch-dl: [options] URL FILE.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct Options {
  std::string url;
  std::string file;       // host path
  int threads = 5;        // -n
  int block_size = 20480; // -b
  std::string page;       // -e, the Referer
  std::string extra_headers;  // -H lines, each ending in CR LF
  bool quiet = false;     // -q
};

// The options, or nullopt with error filled in (a usage error).
std::optional<Options> parse_options(const std::vector<std::string>& arguments,
                                     std::string& error);

inline constexpr const char* kUsage =
    "usage: mapswitch-dl [-n THREADS] [-b BYTES] [-e PAGE_URL] [-H 'Name: value']... [-q] URL FILE\n"
    "  -n  parallel connections, 1 to 5 (default 5; small files use fewer)\n"
    "  -b  block size in bytes, 10240 or more (default 20480)\n"
    "  -e  the page the file belongs to (sent as the Referer)\n"
    "  -H  an extra request header line (repeatable)\n"
    "  -q  no progress output\n"
    "exit: 0 complete, 1 error, 2 usage error, 3 paused (run the same command again to resume)\n";

}  // namespace cli
