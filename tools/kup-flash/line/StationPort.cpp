#include "StationPort.h"

#include "Cancel.h"

namespace kup::flash {

namespace {

// How long the operator of a simulated station takes to connect the next device.
constexpr int SimulatedNextDeviceMs = 1500;

}  // namespace

int RunStationPort(const Options& options, const std::string& portName, std::span<const std::uint8_t> image,
                   LabelledConsole& console, const std::function<void(const PortOutcome&)>& finished) {
  RunStyle style;
  style.quietWithoutDevice = true;
  style.simulatedPowerDelayMs = SimulatedNextDeviceMs;
  for (;;) {
    bool noDevice = false;
    const PortOutcome outcome = UpdatePort(options, portName, image, console, style, &noDevice);
    style.sayDefaultDevice = false;
    if (noDevice) {
      // The device just updated sends no new power-up: the next run waits for the next one.
      if (CancelRequested()) return Updated;
      continue;
    }
    finished(outcome);
    switch (outcome.exitCode) {
      case Cancelled:
      case PortFailed:
      case Usage:
        return outcome.exitCode;
      default:
        break;
    }
  }
}

}  // namespace kup::flash
