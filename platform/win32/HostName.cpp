// What Windows calls this computer.
#include <windows.h>

#include <string>

#include "platform/HostName.h"

namespace kup::platform {

std::string SystemHostName() {
  // The DNS name, which Linux's gethostname gives too (Wine passes the host's through); the
  // NetBIOS name, in capitals and cut at 15 characters, only where there is none.
  char name[256];
  DWORD length = sizeof name;
  if (GetComputerNameExA(ComputerNameDnsHostname, name, &length) && length > 0) return std::string(name, length);
  length = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameA(name, &length) ? std::string(name, length) : std::string();
}

}  // namespace kup::platform
