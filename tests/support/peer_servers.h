// Real servers for the network tests, each started on 127.0.0.1 on a free port and stopped when
// the object goes: nginx (files, ranges, a redirect, TLS), tinyproxy (a named proxy, with its
// log), and our own fault server (tests/support/http_fault_server.py) for what nginx will not do.
// On Windows the objects find servers that the Linux side started for the whole run
// (tests/windows/peers.sh) instead, and show only what happened since they were made.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace test_support {

// A port nobody listens on at the moment of asking.
int free_local_port();

// A program started in the background and ended (SIGKILL, then reaped) with the object.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

 private:
  pid_t pid_ = -1;
};

// The header lines a raw request carried, without its request line, Host and User-Agent, which
// the transfer library writes itself.
std::string caller_lines(const std::string& raw);

class FaultServer {
 public:
  FaultServer();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path.
  std::string url(const std::string& path) const;
  // The raw bytes of every request received so far, oldest first.
  std::vector<std::string> requests() const;
  std::string last_request() const;
  // Body bytes the server handed to the socket for each /file answer, oldest first.
  std::vector<long long> body_bytes_sent() const;
  // The connection each request came on (1 for the server's first), oldest first.
  std::vector<int> connection_numbers() const;

 private:
  ScratchFolder folder_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
  std::set<std::filesystem::path> seen_;  // Windows: the shared server's older records
};

// A listener that greets every connection like a server that speaks first ("220 ready", as FTP
// and SMTP do) and keeps whatever a client sends it: a client that must never come here can be
// shown to have sent nothing.
class TrapServer {
 public:
  TrapServer();
  ~TrapServer();
  TrapServer(const TrapServer&) = delete;
  TrapServer& operator=(const TrapServer&) = delete;
  int port() const { return port_; }
  int connections() const;
  std::string received() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  int port_ = 0;
};

class NginxServer {
 public:
  // Serves root over plain HTTP and over TLS (a certificate made for 127.0.0.1, see ca_file()).
  // "/moved" answers 302 to "/hello.txt".
  explicit NginxServer(const std::filesystem::path& root);
  int port() const { return port_; }
  int tls_port() const { return tls_port_; }
  std::string url(const std::string& path) const;
  std::filesystem::path ca_file() const;
  std::string access_log() const;

 private:
  ScratchFolder folder_;
  int port_ = 0;
  int tls_port_ = 0;
  std::unique_ptr<ChildProcess> process_;
  std::size_t access_log_start_ = 0;  // Windows: where this object's part of the shared log begins
  std::string live_prefix_;  // Windows: the path under which the shared nginx serves root
};

class TinyProxy {
 public:
  TinyProxy();
  int port() const { return port_; }
  std::string log() const;

 private:
  ScratchFolder folder_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
  std::size_t log_start_ = 0;  // Windows: where this object's part of the shared log begins
};

}  // namespace test_support
