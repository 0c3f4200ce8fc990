// What Windows tells about this computer and its ports' adapters.
#include <windows.h>

#include "platform/System.h"

namespace kup::platform {

std::string HostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD length = sizeof name;
  return GetComputerNameA(name, &length) ? std::string(name, length) : std::string();
}

// The adapter behind a COM port would need the SetupAPI's device tree; not read here.
UsbAdapter UsbAdapterOf(const std::string&) { return {}; }

}  // namespace kup::platform
