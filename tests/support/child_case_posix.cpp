/*
 * Starts a test case in a forked child that execs this same program through /proc/self/exe with a
 * test filter, the orders set only in the child's environment. The pid serves as the handle, and
 * -1 means no child.
 */
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/child_case.h"

namespace test_support {

ChildCase::ChildCase(const std::string& test_case, const ChildOrders& orders) {
  const std::string filter = "--gtest_filter=" + test_case;
  const pid_t child = ::fork();
  // In the child, execv returns only on failure, and exit code 127 then reports it.
  if (child == 0) {
    for (const auto& [name, value] : orders) ::setenv(name.c_str(), value.c_str(), 1);
    const char* arguments[] = {"child", filter.c_str(), "--gtest_brief=1", nullptr};
    ::execv("/proc/self/exe", const_cast<char* const*>(arguments));
    ::_exit(127);
  }
  handle_ = child;
}

ChildCase::~ChildCase() {
  if (handle_ != -1) {
    kill();
    wait();
  }
}

void ChildCase::kill() {
  if (handle_ != -1) ::kill(static_cast<pid_t>(handle_), SIGKILL);
}

int ChildCase::wait() {
  if (handle_ == -1) return -1;
  int status = 0;
  const pid_t waited = ::waitpid(static_cast<pid_t>(handle_), &status, 0);
  handle_ = -1;
  // A child ended by a signal, as kill() does, or a failed waitpid gives -1.
  return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace test_support
