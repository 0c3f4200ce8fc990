#include "platform/HostName.h"

#include <algorithm>

namespace kup::platform {

std::string HostName() {
  std::string name = SystemHostName();
  // Host names are ASCII (letters, digits, '-'): no locale to ask.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return name;
}

}  // namespace kup::platform
