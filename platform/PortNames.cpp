#include "platform/PortNames.h"

#include <cstdlib>
#include <optional>
#include <string_view>

namespace kup::platform {
namespace {

// The number n of "COMn", or nothing when the name is not of that form. Leading zeros,
// signs and numbers too large for an int are not port numbers: such names stay paths.
std::optional<int> ComNumber(const std::string& name) {
  constexpr std::string_view prefix = "COM";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
    return std::nullopt;
  }
  const std::string digits = name.substr(prefix.size());
  if (digits.size() > 9 || digits.front() == '0') {
    return std::nullopt;
  }
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

std::string ResolvePortName(const std::string& name) {
  const std::optional<int> number = ComNumber(name);
  if (!number) {
    return name;
  }
  const std::string variable = "KUP_COM" + std::to_string(*number);
  if (const char* device = std::getenv(variable.c_str()); device != nullptr && *device != '\0') {
    return device;
  }
  return DefaultPortDevice(*number);
}

}  // namespace kup::platform
