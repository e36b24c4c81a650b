/*
 * Starts the loopback peers that the POSIX tests talk to: a listener inside this process that
 * greets each client and records what it sends, a Python fault server, nginx and tinyproxy. Each
 * outside peer gets its config or record paths inside folder_ and is launched through
 * ChildProcess. Its constructor then blocks in wait_until until a port file appears or its ports
 * accept connections, so a test never meets a half-started server. Destroying a ChildProcess kills
 * and reaps the program, and the fault server's records are read back afterwards as files sorted
 * by name.
 */
#include "tests/support/peer_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace test_support {
namespace {

bool accepts_connections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// Generous: the machine may be loaded.
void wait_until(const std::function<bool()>& ready, const std::string& what) {
  // 300 tries of 50 ms give about 15 seconds before the error names what never became ready.
  for (int i = 0; i < 300; ++i) {
    if (ready()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("not ready in time: " + what);
}

std::string source_dir() {
  const char* dir = std::getenv("MAPSWITCH_SOURCE_DIR");
  // Without the variable, three parent_path steps lead from this file's compile-time path
  // (tests/support/peer_servers_posix.cpp) to tests/support, then tests, then the source root.
  return dir ? dir : fs::path(__FILE__).parent_path().parent_path().parent_path().string();
}

}  // namespace

// Binding to port 0 lets the kernel choose an unused loopback port, which getsockname reads back;
// the socket is closed before returning, and the caller's server binds the number afterwards.
int free_local_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Only the child runs the branch: it builds the NULL-terminated char* array execvp needs
// (searching PATH for args[0]), and if exec fails, _exit(127) ends it without running the parent's
// destructors or flushing its buffers. The parent just keeps the pid.
ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  pid_ = ::fork();
  if (pid_ == 0) {
    std::vector<char*> args;
    // The c_str pointers stay valid because argv lives until exec replaces the child's image.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
}

// A failed fork leaves pid_ at -1 and is skipped; otherwise SIGKILL is followed by waitpid, so the
// child is reaped and leaves no zombie.
ChildProcess::~ChildProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

// Kept behind a unique_ptr so the worker thread's reference stays at one address for the server's
// whole life.
struct TrapServer::State {
  int listener = -1;
  // Set by the destructor; both loops check it at least every 50 ms poll.
  std::atomic<bool> closing{false};
  // Guards connections and received, which the test thread reads while the worker writes; mutable
  // so the const getters can lock it.
  mutable std::mutex mutex;
  int connections = 0;
  std::string received;
  std::thread thread;
};

TrapServer::TrapServer() : state_(std::make_unique<State>()) {
  State& s = *state_;
  // Listening on port 0 on loopback before the thread starts means port_ is known and connections
  // are already queued by the kernel when the constructor returns, so no readiness wait is needed.
  s.listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(s.listener, 8);
  socklen_t length = sizeof address;
  ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  s.thread = std::thread([&s] {
    while (!s.closing) {
      pollfd waiting{s.listener, POLLIN, 0};
      // A 50 ms timeout lets the loop notice closing promptly even when no client comes.
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int client = ::accept(s.listener, nullptr, nullptr);
      if (client < 0) continue;
      {
        std::lock_guard lock(s.mutex);
        // Counted at accept, before the greeting, so a client that connects and leaves at once
        // still counts.
        ++s.connections;
      }
      // sizeof greeting - 1 leaves out the terminating NUL; MSG_NOSIGNAL keeps a client that
      // already left from raising SIGPIPE in the test process.
      const char greeting[] = "220 ready\r\n";
      ::send(client, greeting, sizeof greeting - 1, MSG_NOSIGNAL);
      // Whatever comes within a second: a client that speaks does so right after the greeting.
      for (int quiet = 0; quiet < 20 && !s.closing;) {
        pollfd incoming{client, POLLIN, 0};
        // quiet counts silent polls in total, not in a row: 20 of 50 ms each end the client after
        // one second of silence overall, even if data arrived in between.
        if (::poll(&incoming, 1, 50) <= 0) {
          ++quiet;
          continue;
        }
        char buffer[4096];
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        // Zero means the client closed and a negative value an error; either ends this client.
        if (got <= 0) break;
        std::lock_guard lock(s.mutex);
        s.received.append(buffer, static_cast<std::size_t>(got));
      }
      ::close(client);
    }
  });
}

TrapServer::~TrapServer() {
  // The thread leaves within one poll interval, or after finishing its current client (up to a
  // second); the listener is closed only after the join, so the thread never polls a closed
  // descriptor.
  state_->closing = true;
  state_->thread.join();
  ::close(state_->listener);
}

int TrapServer::connections() const {
  // Returns a copy taken under the lock.
  std::lock_guard lock(state_->mutex);
  return state_->connections;
}

std::string TrapServer::received() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

// The script writes the port file once it listens; the constructor waits for the file, then parses
// it with stoi.
FaultServer::FaultServer() {
  const fs::path port_file = folder_ / "port";
  process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      "python3", source_dir() + "/tests/support/http_fault_server.py", "--port-file",
      port_file.string(), "--record", (folder_ / "requests").string()});
  wait_until([&] { return fs::exists(port_file); }, "fault server");
  port_ = std::stoi(read_host_file(port_file));
}

std::string FaultServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

namespace {

// Every file in folder with the given extension, read whole and ordered by path, so the result
// follows the file names; directory_iterator throws if the folder is absent.
std::vector<std::string> records(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> contents;
  for (const fs::path& file : files) contents.push_back(read_host_file(file));
  return contents;
}

}  // namespace

std::vector<std::string> FaultServer::requests() const { return records(folder_ / "requests", ".req"); }

std::vector<long long> FaultServer::body_bytes_sent() const {
  std::vector<long long> counts;
  // Each .sent file holds one number, in the same name order as requests(); stoll throws on a file
  // without one.
  for (const std::string& text : records(folder_ / "requests", ".sent")) counts.push_back(std::stoll(text));
  return counts;
}

std::vector<int> FaultServer::connection_numbers() const {
  std::vector<int> numbers;
  for (const std::string& text : records(folder_ / "requests", ".conn")) numbers.push_back(std::stoi(text));
  return numbers;
}

// The last record in name order, or an empty string when there is none.
std::string FaultServer::last_request() const {
  const std::vector<std::string> all = requests();
  return all.empty() ? "" : all.back();
}

NginxServer::NginxServer(const fs::path& root) {
  port_ = free_local_port();
  tls_port_ = free_local_port();
  const std::string dir = folder_.path().string();
  run_command("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
              "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" + dir +
              "/key.pem' -out '" + dir + "/cert.pem' 2>/dev/null");
  // daemon off and master_process off keep nginx as the direct child, so ChildProcess's SIGKILL
  // and waitpid reach the server itself; every log, pid and temp path lies inside dir.
  write_host_file(folder_ / "nginx.conf",
                  std::string("daemon off;\nmaster_process off;\npid ") + dir + "/nginx.pid;\n" +
                      "error_log " + dir + "/error.log;\n" + (::getuid() == 0 ? "user root;\n" : "") +
                      "events {}\nhttp {\n  access_log " + dir + "/access.log;\n"
                      "  client_body_temp_path " + dir + "/body;\n  proxy_temp_path " + dir + "/proxy;\n"
                      "  fastcgi_temp_path " + dir + "/fastcgi;\n  uwsgi_temp_path " + dir + "/uwsgi;\n"
                      "  scgi_temp_path " + dir + "/scgi;\n"
                      "  server {\n    listen 127.0.0.1:" + std::to_string(port_) + ";\n"
                      "    listen 127.0.0.1:" + std::to_string(tls_port_) + " ssl;\n"
                      "    ssl_certificate " + dir + "/cert.pem;\n    ssl_certificate_key " + dir + "/key.pem;\n"
                      "    root " + fs::absolute(root).string() + ";\n"
                      "    location = /moved { return 302 /hello.txt; }\n  }\n}\n");
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"nginx", "-c", dir + "/nginx.conf", "-p", dir, "-e", dir + "/error.log"});
  // Both the plain and the TLS port must accept before the server counts as up.
  wait_until([&] { return accepts_connections(port_) && accepts_connections(tls_port_); }, "nginx");
}

std::string NginxServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// The self-signed certificate is also the CA file that clients are told to trust.
std::filesystem::path NginxServer::ca_file() const { return folder_ / "cert.pem"; }

std::string NginxServer::access_log() const { return read_host_file(folder_ / "access.log"); }

// -d keeps tinyproxy in the foreground as the direct child; it listens on and allows only
// 127.0.0.1.
TinyProxy::TinyProxy() {
  port_ = free_local_port();
  write_host_file(folder_ / "tinyproxy.conf",
                  "Port " + std::to_string(port_) + "\nListen 127.0.0.1\nTimeout 60\nLogFile \"" +
                      (folder_ / "tinyproxy.log").string() +
                      "\"\nLogLevel Info\nMaxClients 10\nAllow 127.0.0.1\n");
  process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      "tinyproxy", "-d", "-c", (folder_ / "tinyproxy.conf").string()});
  wait_until([&] { return accepts_connections(port_); }, "tinyproxy");
}

std::string TinyProxy::log() const { return read_host_file(folder_ / "tinyproxy.log"); }

}  // namespace test_support
