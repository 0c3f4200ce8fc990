#pragma once
// One port updated in this process, the whole of kup-flash without a gang: the update with
// the image checked, and its line in the report.
#include "FlashImage.h"
#include "Options.h"
#include "Outcome.h"
#include "RunOutput.h"

namespace kup::flash {

// Updates the one port options name (or a simulated device) with image, its messages and
// progress on output, and appends its record where options ask for a report. A cancel that
// came before starts nothing. The outcome's status is the one kup-flash ends with.
PortOutcome UpdateOnePort(const Options& options, const FlashImage& image, RunOutput& output);

}  // namespace kup::flash
