#pragma once
// One port of a station, in the member that runs it: update after update, each run the
// ordinary one, until the cancel. A wait for a power-up that runs out is started again
// without a word; every run that met a device ends in an outcome for the parent.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "Options.h"
#include "single/PortUpdate.h"

namespace kup::flash {

// Returns the member's exit status: Updated when the cancel came while no device was being
// updated, Cancelled when it cut a run short, or the status of a port that cannot go on (it
// could not be opened, or named).
int RunStationPort(const Options& options, const std::string& portName, std::span<const std::uint8_t> image,
                   LabelledConsole& console, const std::function<void(const PortOutcome&)>& finished);

}  // namespace kup::flash
