#pragma once
// A production station: on every port (or simulated device), update after update, each by the
// port's member process, until the cancel. Every run is recorded as it ends and counted on its
// port, and the table at the end has every run.
#include "Line.h"
#include "Options.h"
#include "single/FlashImage.h"

namespace kup::flash {

// Returns the exit status: 130 when the cancel cut a run short, else 1 when a run failed,
// else 0.
int RunStation(const Options& options, const FlashImage& image, const LineConsole& console);

}  // namespace kup::flash
