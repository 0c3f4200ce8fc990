/*
 * Decides whether a run is a line, and hands it to the station if one is asked for, else to the
 * gang.
 */
#include "Line.h"

#include "Gang.h"
#include "Station.h"

namespace kup::flash {

bool IsLine(const Options& options) { return options.station || options.simulate > 1 || options.ports.size() > 1; }

int RunLine(const Options& options, const FlashImage& image, const LineConsole& console) {
  return options.station ? RunStation(options, image, console) : RunGang(options, image, console);
}

}  // namespace kup::flash
