// COM ports on Windows are the system's own names: nothing maps them to anything else.
#include "platform/PortMap.h"
#include "platform/PortNames.h"

namespace kup::platform {

PortMapFiles DefaultPortMapFiles() { return {}; }

PortTarget ResolvePort(const std::string& name, const PortMapFiles&) {
  return {name, ComPortNumberAnyCase(name) ? PortSource::System : PortSource::Path, {}};
}

bool DevicePathsArePorts() { return false; }

std::string DefaultPortDevice(int number) { return ComPortName(number); }

void SayPortMapProblems(bool) {}

MapResult MapPort(int, const std::string&, std::string& error) {
  error = "COM ports here are the system's own: Windows names them, not a port map";
  return MapResult::NotWritten;
}

}  // namespace kup::platform
