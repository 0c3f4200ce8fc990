// What Windows calls this computer.
#include <windows.h>

#include <string>

#include "platform/HostName.h"

namespace kup::platform {

std::string HostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD length = sizeof name;
  return GetComputerNameA(name, &length) ? std::string(name, length) : std::string();
}

}  // namespace kup::platform
