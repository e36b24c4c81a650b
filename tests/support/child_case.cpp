/*
 * Reads one environment variable, giving an empty string when it is unset.
 */
#include "tests/support/child_case.h"

#include <cstdlib>

namespace test_support {

std::string child_order(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace test_support
