#include <unistd.h>

#include <string>

#include "platform/HostName.h"

namespace kup::platform {

std::string SystemHostName() {
  char name[256] = {};
  // The name may be cut short without its end; the last byte stays the end.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace kup::platform
