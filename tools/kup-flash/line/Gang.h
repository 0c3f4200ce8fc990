#pragma once
// A gang: several ports, or several simulated devices, updated at once, one update each, a
// member process per port. This process hands each member the image it checked, shows their
// progress, writes the report's line for every port, and ends with a table of their outcomes.
#include "Line.h"
#include "Options.h"
#include "single/FlashImage.h"

namespace kup::flash {

// Returns the exit status: 0 when every port was updated, else the first failure's.
int RunGang(const Options& options, const FlashImage& image, const LineConsole& console);

}  // namespace kup::flash
