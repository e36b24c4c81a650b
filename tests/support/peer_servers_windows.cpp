// The peers of the Windows tests are started once by the Linux side (tests/windows/peers.sh) and
// shared: these objects only find them. MAPSWITCH_PEERS names the folder whose peers.env holds
// their ports and folders. Tests that use them hold a CTest resource lock, so one test at a time
// sees the servers.
#include "tests/support/peer_servers.h"
#include "tests/support/peer_servers_windows.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace test_support {
namespace {

std::map<std::string, std::string> read_peers() {
  const char* folder = std::getenv("MAPSWITCH_PEERS");
  if (!folder) throw std::runtime_error("MAPSWITCH_PEERS is not set: run through CTest");
  std::ifstream in(fs::path(folder) / "peers.env");
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(in, line);) {
    if (const std::size_t equals = line.find('='); equals != std::string::npos) {
      values[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  if (values.empty()) throw std::runtime_error("no peers.env in " + std::string(folder));
  return values;
}

std::string peer(const std::string& name) { return peer_setting(name); }

std::vector<fs::path> record_files(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Records of the shared fault server that came after this object was made.
std::vector<std::string> records_since(const fs::path& folder, const std::string& extension,
                                       const std::set<fs::path>& before) {
  std::vector<std::string> contents;
  for (const fs::path& file : record_files(folder, extension))
    if (!before.contains(file.stem())) contents.push_back(read_host_file(file));
  return contents;
}

}  // namespace

std::string peer_setting(const std::string& name) {
  static const std::map<std::string, std::string> peers = read_peers();
  const auto found = peers.find(name);
  if (found == peers.end()) throw std::runtime_error("peers.env has no " + name);
  return found->second;
}

int free_local_port() {
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::closesocket(fd);
  return ntohs(address.sin_port);
}

ChildProcess::ChildProcess(const std::vector<std::string>&) {
  throw std::runtime_error("the Windows tests start no programs; peers come from peers.sh");
}
ChildProcess::~ChildProcess() = default;

FaultServer::FaultServer() {
  port_ = std::stoi(peer("fault_port"));
  for (const fs::path& file : record_files(peer("fault_records"), ".req")) seen_.insert(file.stem());
}

std::string FaultServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> FaultServer::requests() const {
  return records_since(peer("fault_records"), ".req", seen_);
}

std::vector<long long> FaultServer::body_bytes_sent() const {
  std::vector<long long> counts;
  for (const std::string& text : records_since(peer("fault_records"), ".sent", seen_))
    counts.push_back(std::stoll(text));
  return counts;
}

std::vector<int> FaultServer::connection_numbers() const {
  std::vector<int> numbers;
  for (const std::string& text : records_since(peer("fault_records"), ".conn", seen_))
    numbers.push_back(std::stoi(text));
  return numbers;
}

std::string FaultServer::last_request() const {
  const std::vector<std::string> all = requests();
  return all.empty() ? "" : all.back();
}

// The shared nginx serves one folder at its root, where the test's files are copied for tests
// that ask for "/name" themselves; url() names the test's own folder, live, through /live/ (the
// prefix's C: drive), so files written later are served too.
NginxServer::NginxServer(const fs::path& root) {
  port_ = std::stoi(peer("nginx_port"));
  tls_port_ = std::stoi(peer("nginx_tls_port"));
  fs::copy(root, peer("nginx_root"),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const fs::path absolute = fs::absolute(root);
  live_prefix_ = "/live/" + absolute.relative_path().generic_string();
  access_log_start_ = read_host_file(peer("nginx_access_log")).size();
}

std::string NginxServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + live_prefix_ + path;
}

fs::path NginxServer::ca_file() const { return peer("nginx_ca_file"); }

std::string NginxServer::access_log() const {
  return read_host_file(peer("nginx_access_log")).substr(access_log_start_);
}

TinyProxy::TinyProxy() {
  port_ = std::stoi(peer("proxy_port"));
  log_start_ = read_host_file(peer("proxy_log")).size();
}

std::string TinyProxy::log() const { return read_host_file(peer("proxy_log")).substr(log_start_); }

}  // namespace test_support

namespace test_support {

// Not on Windows yet: the test that needs it is left out there (tests/windows/CMakeLists.txt).
struct TrapServer::State {};
TrapServer::TrapServer() { throw std::runtime_error("no trap server on Windows yet"); }
TrapServer::~TrapServer() = default;
int TrapServer::connections() const { return 0; }
std::string TrapServer::received() const { return ""; }

}  // namespace test_support
