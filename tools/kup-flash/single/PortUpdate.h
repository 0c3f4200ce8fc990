#pragma once
// One port's update from start to verdict, in this process, and its outcome.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "Options.h"
#include "Outcome.h"
#include "PortLabels.h"

namespace kup::flash {

// What a run does beyond the single update's rule.
struct RunStyle {
  // A wait for a power-up that runs out, or is cancelled, is no failure (a station waits
  // again, or ends): no message, and noDevice in the run's end.
  bool quietWithoutDevice = false;
  // A simulated device is powered this long after the port's open (kup-sim's --power-delay):
  // a station's operator takes a while to connect the next one. 0: kup-sim's own.
  int simulatedPowerDelayMs = 0;
  // Say which device a COMn stands for when nothing named one (once per port is enough).
  bool sayDefaultDevice = true;
};

// Updates the port named portName (or a simulated device with --simulate) with image.
// noDevice, where given, tells a run that met no device (with quietWithoutDevice).
PortOutcome UpdatePort(const Options& options, const std::string& portName, std::span<const std::uint8_t> image,
                       LabelledConsole& console, const RunStyle& style = {}, bool* noDevice = nullptr);

}  // namespace kup::flash
