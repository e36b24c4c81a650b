// The process's environment and time zone, as the C library and the code under test read them.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>

namespace test_support {

// Sets a variable (nullptr removes it).
void set_environment(const char* name, const char* value);

// Puts a variable back as it was when the test ends.
class KeptVariable {
 public:
  explicit KeptVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) value_ = value;
  }
  ~KeptVariable() { set_environment(name_, value_ ? value_->c_str() : nullptr); }
  KeptVariable(const KeptVariable&) = delete;
  KeptVariable& operator=(const KeptVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> value_;
};

// Sets the TZ variable (nullptr removes it) and has the C library read it again.
void set_time_zone(const char* tz);

}  // namespace test_support
