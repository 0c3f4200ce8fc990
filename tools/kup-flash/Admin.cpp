/*
 * Carries out the port listing and mapping actions and turns their results into exit statuses.
 * RunAdmin picks the helper by options.action; the listing goes to out, a mapping's error text to
 * err.
 */
#include "Admin.h"

#include <string>

#include "Outcome.h"
#include "PortList.h"
#include "platform/PortMap.h"
#include "platform/SerialPorts.h"

namespace kup::flash {

namespace {

int ListPorts(const Options& options, std::FILE* out) {
  const auto ports = platform::ListSerialPorts();
  std::fputs((options.json ? PortListJson(ports) : PortListText(ports)).c_str(), out);
  return Done;
}

// Serves unmapping too: the action itself is not passed on, so mapPort and mapDevice alone must
// tell the two apart.
int MapPort(const Options& options, std::FILE* err) {
  std::string error;
  const platform::MapResult result = platform::MapPort(options.mapPort, options.mapDevice, error);
  if (result != platform::MapResult::Written) std::fprintf(err, "kup-flash: %s\n", error.c_str());
  // A device refused is a wrong argument; a map that cannot be written is not.
  return result == platform::MapResult::Written         ? Done
         : result == platform::MapResult::DeviceRefused ? Usage
                                                        : DeviceFailed;
}

}  // namespace

int RunAdmin(const Options& options, std::FILE* out, std::FILE* err) {
  switch (options.action) {
    case Options::Action::ListPorts:
      return ListPorts(options, out);
    case Options::Action::MapPort:
    case Options::Action::UnmapPort:
      return MapPort(options, err);
    // No administration here: these fall through to Usage, with nothing printed.
    case Options::Action::Update:
    case Options::Action::Help:
    case Options::Action::Version:
      break;
  }
  return Usage;
}

}  // namespace kup::flash
