#include "DistinctTargets.h"

#include <utility>
#include <vector>

#include "platform/FileIdentity.h"
#include "platform/PortNames.h"

namespace kup::flash {

bool DistinctTargets(const Options& options, std::string& error) {
  // A port's identity is its device's: COMn through what it stands for.
  std::vector<std::pair<std::string, std::string>> ports;  // name, identity
  if (options.simulate == 0) {
    for (const std::string& port : options.Ports()) {
      const std::string device = platform::PortDevice(port);
      const std::string identity = platform::FileIdentity(device);
      if (identity.empty()) continue;  // reaches nothing: its open will say so
      for (const auto& [other, otherIdentity] : ports) {
        if (otherIdentity == identity) {
          // NOLINTNEXTLINE(performance-inefficient-string-concatenation): said once, on the way out of the loop
          error = "--port " + other + " and --port " + port + " are the same device (" + device + ")";
          return false;
        }
      }
      ports.emplace_back(port, identity);
    }
  }
  if (options.report.empty()) return true;
  const std::string report = platform::FileIdentity(options.report);
  if (report.empty()) return true;  // made by the first record
  if (!options.image.empty() && platform::FileIdentity(options.image) == report) {
    error = "--report " + options.report + " is the --image file: the records would destroy the image";
    return false;
  }
  for (const auto& [port, identity] : ports) {
    if (identity == report) {
      error =
          "--report " + options.report + " is the device of --port " + port + ": the records would go into its update";
      return false;
    }
  }
  return true;
}

}  // namespace kup::flash
