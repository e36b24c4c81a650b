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
  // -b. Larger than the window's 20 KiB: a quarter of the processor time per byte on loopback
  // for 1 MiB more memory; a pause loses at most one block per connection, and the end game
  // splits on block boundaries, so much larger blocks would cost more than they save.
  int block_size = 262144;
  // -w: the wait before each read. None by default: without a window there is no UI thread to
  // yield to, and the wait would only cap each connection's rate; 1 measures the window's setting.
  int read_wait_ms = 0;
  std::string page;       // -e, the Referer
  std::string extra_headers;  // -H lines, each ending in CR LF
  bool quiet = false;     // -q
  bool report_requests = false;  // -r: the request count, also with -q
};

// The options, or nullopt with error filled in (a usage error).
std::optional<Options> parse_options(const std::vector<std::string>& arguments,
                                     std::string& error);

// -h or --help anywhere.
bool asks_for_help(const std::vector<std::string>& arguments);
// --version anywhere.
bool asks_for_version(const std::vector<std::string>& arguments);

inline constexpr const char* kUsage =
    "usage: mapswitch-dl [-n THREADS] [-b BYTES] [-w MS] [-e PAGE_URL] [-H 'Name: value']... [-q] [-r] URL FILE\n"
    "  -n  parallel connections, 1 to 5 (default 5; small files use fewer)\n"
    "  -b  block size in bytes, 10240 to 16777216 (default 262144)\n"
    "  -w  wait before each read in ms, 0 to 1000 (default 0; the download window waits 1)\n"
    "  -e  the page the file belongs to (sent as the Referer)\n"
    "  -H  an extra request header line (repeatable)\n"
    "  -q  no progress output\n"
    "  -r  the count of ranged requests at the end, also with -q\n"
    "  -h  this text\n"
    "  --version  the program's version\n"
    "Connections are direct: proxy variables (http_proxy, https_proxy, all_proxy, no_proxy) are not\n"
    "read. Only http:// and https:// addresses are fetched, also behind redirects. URL and FILE must\n"
    "have a GBK form (the engine's code page); FILE must not hold a backslash.\n"
    "Ctrl-C pauses and keeps the resume file; a second Ctrl-C ends at once.\n"
    "exit: 0 FILE complete (there, with the server's size), 1 error, 2 usage error,\n"
    "      3 paused (run the same command again to resume)\n";

}  // namespace cli
