#include "platform/PortNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kup::platform {
namespace {

// Sets or clears one environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
      old_ = old;
    }
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

struct NameCase {
  std::string name;
  std::string variable;  // empty: none set
  std::optional<std::string> value;
  std::string expected;
};

class ResolvePortNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ResolvePortNameTest, Resolves) {
  const NameCase& c = GetParam();
  std::optional<ScopedEnv> env;
  if (!c.variable.empty()) {
    env.emplace(c.variable, c.value);
  }
  EXPECT_EQ(ResolvePortName(c.name), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, ResolvePortNameTest,
                         ::testing::Values(NameCase{"COM1", "KUP_COM1", std::nullopt, "/dev/ttyS0"},
                                           NameCase{"COM2", "KUP_COM2", std::nullopt, "/dev/ttyS1"},
                                           NameCase{"COM9", "KUP_COM9", std::nullopt, "/dev/ttyS8"},
                                           NameCase{"COM10", "KUP_COM10", std::nullopt, "/dev/ttyS9"},
                                           NameCase{"COM123", "KUP_COM123", std::nullopt, "/dev/ttyS122"},
                                           // The environment names the device; an empty value counts as unset.
                                           NameCase{"COM1", "KUP_COM1", "/dev/pts/7", "/dev/pts/7"},
                                           NameCase{"COM12", "KUP_COM12", "/dev/ttyUSB0", "/dev/ttyUSB0"},
                                           NameCase{"COM3", "KUP_COM3", "", "/dev/ttyS2"},
                                           // Only the variable of this very number counts.
                                           NameCase{"COM1", "KUP_COM11", "/dev/pts/9", "/dev/ttyS0"},
                                           NameCase{"COM11", "KUP_COM1", "/dev/pts/9", "/dev/ttyS10"},
                                           // Anything else is a path, used as it is.
                                           NameCase{"/dev/ttyUSB0", "", std::nullopt, "/dev/ttyUSB0"},
                                           NameCase{"/dev/pts/3", "", std::nullopt, "/dev/pts/3"},
                                           NameCase{"COM0", "KUP_COM0", "/dev/pts/1", "COM0"},
                                           NameCase{"COM", "", std::nullopt, "COM"},
                                           NameCase{"COM01", "KUP_COM1", "/dev/pts/1", "COM01"},
                                           NameCase{"COM-1", "", std::nullopt, "COM-1"},
                                           NameCase{"COM1x", "KUP_COM1", "/dev/pts/1", "COM1x"},
                                           NameCase{"com1", "KUP_COM1", "/dev/pts/1", "com1"},
                                           NameCase{"COM99999999999", "", std::nullopt, "COM99999999999"},
                                           NameCase{"", "", std::nullopt, ""}));

}  // namespace
}  // namespace kup::platform
