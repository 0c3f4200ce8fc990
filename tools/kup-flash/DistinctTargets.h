#pragma once
// What a command names must be distinct things: two ports that are one device would fight
// over it, a report written into a port lands in the middle of its update, and a report
// written over the image destroys it. Known by what the names reach, not by their spelling.
#include <string>

#include "Options.h"

namespace kup::flash {

// False with the usage error in error when two ports reach one device, or the report reaches
// a port's device or the image file.
bool DistinctTargets(const Options& options, std::string& error);

}  // namespace kup::flash
