#include "tests/support/share_services.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/environment.h"
#include "tests/support/node_peer.h"

namespace test_support {
namespace {

// Both arrays follow the Service enum's order, so one index s names the service, its wire name and
// its variable.
const char* const kServiceNames[] = {"public_ip", "ip_location", "resolver", "storage"};
const char* const kHostVariables[] = {"MAPSWITCH_PUBLIC_IP_HOST", "MAPSWITCH_IP_LOCATION_HOST",
                                      "MAPSWITCH_SHARE_RESOLVER_HOST",
                                      "MAPSWITCH_STORAGE_API_HOST"};

// "-" stands for an empty value, which would otherwise vanish when the line is split on spaces.
std::string hex_or_dash(const std::string& bytes) { return bytes.empty() ? "-" : hex_of(bytes); }
std::string bytes_or_empty(const std::string& hex) { return hex == "-" ? "" : bytes_of_hex(hex); }

}  // namespace

ShareServices::ShareServices() {
  folder_ = start();
  // Generous: a loaded machine may take seconds to start Python.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls every 20 ms for up to 30 seconds.
  while (!std::filesystem::exists(folder_ / "ports") &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::istringstream lines(read_host_file(folder_ / "ports"));
  std::vector<int> ports(4, 0);
  std::string name;
  int port;
  int found = 0;
  // Each line is "name port"; names that are not one of the four are ignored.
  while (lines >> name >> port) {
    for (int s = 0; s < 4; ++s) {
      if (name == kServiceNames[s]) ports[s] = port, ++found;
    }
  }
  // If any of the four is missing, e.g. the file never appeared and reads as empty, ports_ stays
  // empty, so running() is false and no variable is set.
  if (found != 4) return;
  ports_ = ports;
  for (int s = 0; s < 4; ++s) {
    set_environment(kHostVariables[s], ("127.0.0.1:" + std::to_string(ports_[s])).c_str());
  }
}

ShareServices::~ShareServices() {
  // Unsets all four even when the constructor set none.
  for (const char* variable : kHostVariables) set_environment(variable, nullptr);
}

void ShareServices::script(const std::vector<Rule>& rules) {
  std::string text;
  for (const Rule& rule : rules) {
    // One line per rule, e.g. Rule{Storage, "/a", "close", ""} becomes "storage <hex of /a> close
    // -"; a "*" target and a stall argument are written as they are, not hex-encoded.
    text += std::string(kServiceNames[rule.service]) + " " +
            (rule.target == "*" ? "*" : hex_of(rule.target)) + " " + rule.mode + " " +
            (rule.mode == "stall" ? rule.argument : hex_or_dash(rule.argument)) + "\n";
  }
  write_host_file(folder_ / "script.new", text);
  // Writing beside the file and renaming replaces script in one step, so the services see the old
  // or the new script whole.
  std::filesystem::rename(folder_ / "script.new", folder_ / "script");
  // Removing the log is what forgets the requests received so far.
  std::filesystem::remove(folder_ / "log");
}

std::vector<ShareServices::Received> ShareServices::received() const {
  std::vector<Received> all;
  std::istringstream lines(read_host_file(folder_ / "log"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string service, method, target, body, type, length;
    fields >> service >> method >> target >> body >> type >> length;
    // service starts as PublicIp and is replaced when the name matches one of the four.
    Received one{
        PublicIp,    method, bytes_or_empty(target), bytes_or_empty(body), bytes_or_empty(type),
        std::nullopt};
    for (int s = 0; s < 4; ++s) {
      if (service == kServiceNames[s]) one.service = static_cast<Service>(s);
    }
    // "-" means the request had no Content-Length.
    if (length != "-") one.content_length = std::stol(length);
    all.push_back(one);
  }
  return all;
}

// Keeps the log's order.
std::vector<ShareServices::Received> ShareServices::received(Service service) const {
  std::vector<Received> some;
  for (const Received& one : received()) {
    if (one.service == service) some.push_back(one);
  }
  return some;
}

std::string public_ip_answer(const std::string& ip) {
  return "var returnCitySN = {\"cip\": \"" + ip +
         "\", \"cid\": \"310000\", \"cname\": \"上海市\"};";
}

// The two answers differ only in the isp value.
std::string location_answer(bool telecom) {
  return R"(var remote_ip_info = {"ret":1,"start":-1,"end":-1,"country":"\u4e2d\u56fd",)"
         R"("province":"\u4e0a\u6d77","city":"\u4e0a\u6d77","district":"","isp":")" +
         std::string(telecom ? R"(\u7535\u4fe1)" : R"(\u8054\u901a)") +
         R"(","type":"","desc":""};)";
}

const std::string kFirstResolverAnswer = R"({"state":true,"pickcode":"abc123","sign":"k1\/x"})";
const std::string kStorageAnswer = R"({"user_id":"1023","sign":"9a0b\/c","time":"1700000000"})";
const std::string kStorageAnswerAsForm = R"(user_id=1023&sign=9a0b\/c&time=1700000000")";
const std::string kFileRecord =
    R"("FileSize":"1048576","FileName":"\u5730\u56fe\u5305.zip","Sha1":"0BEEC7B5EA3F0FDBC95D0DD47F3C5BC275DA8A33")";

std::string mirrors_answer(const std::vector<std::string>& addresses,
                           const std::string& file_records) {
  std::string answer = R"({"state":true,"data":[)";
  for (const std::string& address : addresses) {
    std::string escaped;
    // Slashes are written as \/, as the service does, e.g. "h/x" becomes "h\/x".
    for (char c : address) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    answer += R"({"Url":")" + escaped + R"(","Client":1},)";
  }
  // E.g. one address "h/x" gives
  // {"state":true,"data":[{"Url":"h\/x","Client":1},],<file_records>}: file_records supplies the
  // object's remaining fields.
  return answer + "]," + file_records + "}";
}

std::string resolver_first_target(const std::string& pick_code) {
  return "/ed/index.php?pick_code=" + pick_code + "&client_version=2.0&file_answer=&ct=0";
}

std::string location_target(const std::string& address) {
  return "/iplookup/iplookup.php?format=js&ip=" + address;
}

// The catch-all location rule answers for any address as not telecom; each host in telecom gets
// its own rule answering as telecom.
std::vector<ShareServices::Rule> resolution_rules(const std::string& pick_code,
                                                  const std::string& third,
                                                  const std::vector<std::string>& telecom) {
  using S = ShareServices;
  std::vector<S::Rule> rules = {
      S::answer(S::Resolver, resolver_first_target(pick_code), kFirstResolverAnswer),
      S::answer(S::Storage, "/default/index.php", kStorageAnswer),
      S::answer(S::Resolver, "/ed/index.php?ct=1", third),
      S::answer(S::IpLocation, "*", location_answer(false)),
  };
  for (const std::string& host : telecom) {
    rules.push_back(S::answer(S::IpLocation, location_target(host), location_answer(true)));
  }
  return rules;
}

}  // namespace test_support
