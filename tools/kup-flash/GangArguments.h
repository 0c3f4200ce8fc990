#pragma once
// The command line of a gang member: the run's own options for one port. The image and the
// report are the parent's: it hands the member the checked image and writes its record.
#include <string>
#include <vector>

#include "Options.h"

namespace kup::flash {

// The arguments (without the program) for the member that updates port, or one simulated
// device when options simulate. A member parses them into the run's Options but for the ports,
// the count of simulated devices, the member flag, and what only the parent needs (--image,
// --chip-mask, --report, --quiet: a member always reports its progress, the parent shows it).
std::vector<std::string> MemberArguments(const Options& options, const std::string& port);

}  // namespace kup::flash
