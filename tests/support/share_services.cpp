#include "tests/support/share_services.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/node_peer.h"

namespace test_support {
namespace {

const char* const kServiceNames[] = {"public_ip", "ip_location", "resolver", "storage"};
const char* const kHostVariables[] = {"MAPSWITCH_PUBLIC_IP_HOST", "MAPSWITCH_IP_LOCATION_HOST",
                                      "MAPSWITCH_SHARE_RESOLVER_HOST",
                                      "MAPSWITCH_STORAGE_API_HOST"};

std::string script_path() {
  const char* source = std::getenv("MAPSWITCH_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/support/share_services.py";
}

std::string hex_or_dash(const std::string& bytes) { return bytes.empty() ? "-" : hex_of(bytes); }
std::string bytes_or_empty(const std::string& hex) { return hex == "-" ? "" : bytes_of_hex(hex); }

}  // namespace

ShareServices::ShareServices() {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return;
  const std::string script = script_path();
  const std::string folder = folder_.path().string();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(pipe_ends[0], 0);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    ::execlp("python3", "python3", script.c_str(), folder.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(pipe_ends[0]);
  stdin_ = pipe_ends[1];
  if (pid_ < 0) return;
  // Generous: a loaded machine may take seconds to start Python.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(folder_ / "ports") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::istringstream lines(read_host_file(folder_ / "ports"));
  std::vector<int> ports(4, 0);
  std::string name;
  int port;
  int found = 0;
  while (lines >> name >> port) {
    for (int s = 0; s < 4; ++s) {
      if (name == kServiceNames[s]) ports[s] = port, ++found;
    }
  }
  if (found != 4) return;
  ports_ = ports;
  for (int s = 0; s < 4; ++s) {
    ::setenv(kHostVariables[s], ("127.0.0.1:" + std::to_string(ports_[s])).c_str(), 1);
  }
}

ShareServices::~ShareServices() {
  for (const char* variable : kHostVariables) ::unsetenv(variable);
  if (stdin_ >= 0) ::close(stdin_);
  if (pid_ <= 0) return;
  // Closing its input ends the server; a stalled answer thread does not hold it up.
  for (int waited = 0; waited < 100; ++waited) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

void ShareServices::script(const std::vector<Rule>& rules) {
  std::string text;
  for (const Rule& rule : rules) {
    text += std::string(kServiceNames[rule.service]) + " " +
            (rule.target == "*" ? "*" : hex_of(rule.target)) + " " + rule.mode + " " +
            (rule.mode == "stall" ? rule.argument : hex_or_dash(rule.argument)) + "\n";
  }
  write_host_file(folder_ / "script.new", text);
  std::filesystem::rename(folder_ / "script.new", folder_ / "script");
  std::filesystem::remove(folder_ / "log");
}

std::vector<ShareServices::Received> ShareServices::received() const {
  std::vector<Received> all;
  std::istringstream lines(read_host_file(folder_ / "log"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string service, method, target, body, type, length;
    fields >> service >> method >> target >> body >> type >> length;
    Received one{PublicIp, method, bytes_or_empty(target), bytes_or_empty(body),
                 bytes_or_empty(type), std::nullopt};
    for (int s = 0; s < 4; ++s) {
      if (service == kServiceNames[s]) one.service = static_cast<Service>(s);
    }
    if (length != "-") one.content_length = std::stol(length);
    all.push_back(one);
  }
  return all;
}

std::vector<ShareServices::Received> ShareServices::received(Service service) const {
  std::vector<Received> some;
  for (const Received& one : received()) {
    if (one.service == service) some.push_back(one);
  }
  return some;
}

}  // namespace test_support
