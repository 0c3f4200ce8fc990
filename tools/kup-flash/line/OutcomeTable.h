#pragma once
// The end of a gang or a station: a table of every port's outcome (a station's every run), and
// the one exit status for all.
#include <string>
#include <vector>

#include "Outcome.h"

namespace kup::flash {

// A header line and a line per port, in the order given, in aligned columns: port, device,
// result, records acknowledged, seconds, and why a port failed. Columns line up by what a
// terminal shows; a control character in a cell is written out, so each port keeps its line.
std::string OutcomeTable(const std::vector<PortOutcome>& outcomes);

// 0 when every port was updated, else the status of the first one that was not.
int GangExitCode(const std::vector<PortOutcome>& outcomes);

// A station's runs: 130 when the cancel cut one short, else 1 when one failed, else 5 when a
// run's line could not be written, else 0.
int StationExitCode(const std::vector<PortOutcome>& runs);

}  // namespace kup::flash
