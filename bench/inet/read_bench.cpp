// Fetches one address through the internet layer, reading the body in 20 KiB pieces as the
// download workers do, and throws it away. Prints the byte count.
// Usage: read_bench http://127.0.0.1:<port>/<path>
#include <cstdio>
#include <string>

#include "platform/inet/inet.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s http://host:port/path\n", argv[0]);
    return 2;
  }
  platform::inet::Connection connection;
  std::string object;
  if (!platform::inet::split_url(argv[1], connection, object)) {
    std::fprintf(stderr, "not an http address: %s\n", argv[1]);
    return 2;
  }
  platform::inet::Session session;
  session.agent = "read_bench";
  platform::inet::Request request(session, connection, "GET", object);
  if (request.send("") != platform::inet::Status::Ok) {
    std::fprintf(stderr, "no answer\n");
    return 1;
  }
  static char block[20480];
  unsigned long long total = 0;
  platform::inet::ReadResult read;
  do {
    read = request.read(block, sizeof block);
    total += read.count;
  } while (read.count == sizeof block);
  std::printf("%llu bytes\n", total);
  return read.status == platform::inet::Status::Ok ? 0 : 1;
}
