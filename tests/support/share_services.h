// The four outside services of the share-link resolution, stood in for by share_services.py on
// 127.0.0.1: answers are scripted per request target, and every request is recorded as received.
// While an object lives, the MAPSWITCH_*_HOST variables of the four services point at it.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/peer_servers.h"
#include "tests/support/scratch_folder.h"

namespace test_support {

class ShareServices {
 public:
  enum Service { PublicIp, IpLocation, Resolver, Storage };

  struct Rule {
    Service service;
    std::string target;  // path and query as sent, or "*" for any
    std::string mode;    // "answer", "close", "garbage", "stall"
    std::string argument;
  };
  static Rule answer(Service service, std::string target, std::string body) {
    return {service, std::move(target), "answer", std::move(body)};
  }

  struct Received {
    Service service;
    std::string method, target, body, content_type;
    std::optional<long> content_length;
  };

  ShareServices();
  ~ShareServices();
  ShareServices(const ShareServices&) = delete;
  ShareServices& operator=(const ShareServices&) = delete;

  bool running() const { return !ports_.empty(); }
  int port(Service service) const { return ports_.at(service); }
  // Replaces the script and forgets what was received so far.
  void script(const std::vector<Rule>& rules);
  std::vector<Received> received() const;
  // What one service received, in order.
  std::vector<Received> received(Service service) const;

 private:
  // Starts the services, or finds those a CTest fixture started (Windows); the folder where they
  // write their ports, read their script and log what they received.
  std::filesystem::path start();

  std::unique_ptr<ScratchFolder> own_folder_;
  std::unique_ptr<ChildProcess> process_;
  std::filesystem::path folder_;
  std::vector<int> ports_;
};

// The services' answers in their own formats, and the request targets they are asked with.
std::string public_ip_answer(const std::string& ip);  // a GBK script with the city
std::string location_answer(bool telecom);  // a script object, Chinese values as \uXXXX escapes
extern const std::string kFirstResolverAnswer;
extern const std::string kStorageAnswer;
extern const std::string kStorageAnswerAsForm;  // what the resolver must receive for it
extern const std::string kFileRecord;           // names the file 地图包.zip
// A resolver answer naming mirrors (slashes escaped, as the service writes them).
std::string mirrors_answer(const std::vector<std::string>& addresses,
                           const std::string& file_records = kFileRecord);
std::string resolver_first_target(const std::string& pick_code);
std::string location_target(const std::string& address);

// The rules of a whole resolution whose last answer is third; mirrors whose host is in telecom
// lie in a telecom network, all other addresses do not.
std::vector<ShareServices::Rule> resolution_rules(const std::string& pick_code,
                                                  const std::string& third,
                                                  const std::vector<std::string>& telecom = {});

}  // namespace test_support
