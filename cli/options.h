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

// -h or --help anywhere.
bool asks_for_help(const std::vector<std::string>& arguments);

inline constexpr const char* kUsage =
    "usage: mapswitch-dl [-n THREADS] [-b BYTES] [-e PAGE_URL] [-H 'Name: value']... [-q] URL FILE\n"
    "  -n  parallel connections, 1 to 5 (default 5; small files use fewer)\n"
    "  -b  block size in bytes, 10240 to 16777216 (default 20480)\n"
    "  -e  the page the file belongs to (sent as the Referer)\n"
    "  -H  an extra request header line (repeatable)\n"
    "  -q  no progress output\n"
    "  -h  this text\n"
    "Connections are direct: proxy variables (http_proxy, https_proxy, all_proxy, no_proxy) are not\n"
    "read. Only http:// and https:// addresses are fetched, also behind redirects. URL and FILE must\n"
    "have a GBK form (the engine's code page); FILE must not hold a backslash.\n"
    "Ctrl-C pauses and keeps the resume file; a second Ctrl-C ends at once.\n"
    "exit: 0 FILE complete (there, with the server's size), 1 error, 2 usage error,\n"
    "      3 paused (run the same command again to resume)\n";

}  // namespace cli
