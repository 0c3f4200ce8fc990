// The COM ports Windows knows of.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/PortNames.h"
#include "platform/SerialPorts.h"

namespace kup::platform {

// A COM port that refuses access is held by another program: no user right is missing, and
// the group advice for Linux would only mislead.
bool IsPermissionDenied(std::uint32_t) { return false; }

// The adapter behind a COM port would need the SetupAPI's device tree; not read here.
UsbAdapter UsbAdapterOf(const std::string&) { return {}; }

std::vector<SerialPortInfo> ListSerialPorts() {
  std::vector<SerialPortInfo> ports;
  char target[1024];
  for (int n = 1; n <= LastComPort; ++n) {
    const std::string name = ComPortName(n);
    if (QueryDosDeviceA(name.c_str(), target, sizeof target) != 0)
      ports.push_back({name, target, name, {}, std::nullopt});
  }
  return ports;
}

}  // namespace kup::platform
