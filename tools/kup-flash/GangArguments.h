#pragma once
// The command line of a gang member: the run's own options, passed on whole, for one port.
#include <string>
#include <vector>

#include "Options.h"

namespace kup::flash {

// The arguments (without the program) for the member that updates port, or one simulated
// device when options simulate. Every option of the run goes with it: a member parses them
// into the same Options but for the ports, the count of simulated devices and the member flag.
std::vector<std::string> MemberArguments(const Options& options, const std::string& port);

}  // namespace kup::flash
