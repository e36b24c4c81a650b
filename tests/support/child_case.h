// This test program started again as a child process that runs one case of it: the way a test
// kills a process in the middle of its work, on every system. The child case reads its orders
// from the environment and is skipped in an ordinary run.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace test_support {

using ChildOrders = std::vector<std::pair<std::string, std::string>>;

class ChildCase {
 public:
  // Runs the case "Suite.Name" of this program with the orders added to its environment.
  ChildCase(const std::string& test_case, const ChildOrders& orders);
  ~ChildCase();  // kills the child when it still runs
  ChildCase(const ChildCase&) = delete;
  ChildCase& operator=(const ChildCase&) = delete;

  bool started() const { return handle_ != -1; }
  void kill();  // at once, as a power cut would stop it
  int wait();   // its exit code; -1 when it was killed or did not start

 private:
  long long handle_ = -1;
};

// An order given to this process as a child; empty in an ordinary run.
std::string child_order(const char* name);

}  // namespace test_support
