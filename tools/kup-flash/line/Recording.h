#pragma once
// A line's record of each port's outcome (--report), written by the parent for every port
// whatever became of its member.
#include <functional>
#include <string>

#include "Options.h"
#include "Outcome.h"
#include "single/FlashImage.h"

namespace kup::flash {

// Appends the outcome's line where options ask for a report. A line not written is said
// through say; an update that succeeded unrecorded takes the report's status and its failure.
void RecordOutcome(const Options& options, const FlashImage& image, PortOutcome& outcome,
                   const std::function<void(const std::string&)>& say);

}  // namespace kup::flash
