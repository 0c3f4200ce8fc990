#pragma once
// One port's update from start to verdict, and what came of it: what the table at the end
// of a gang and a line of the report say.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "Options.h"
#include "PortLabels.h"
#include "record/Reason.h"

namespace kup::flash {

enum ExitCode {
  Updated = 0,
  DeviceFailed = 1,
  Usage = 2,
  PortFailed = 3,
  DamagedData = 4,
  ReportFailed = 5,  // updated, but --report could not be written
  Cancelled = 130
};

// "updated", "device failed", "port not opened", "damaged data", "report not written",
// "cancelled" or "usage".
const char* ResultName(int exitCode);

struct PortOutcome;
// The outcome's own result where it has one, else its status's name.
std::string ResultOf(const PortOutcome& outcome);

struct PortOutcome {
  std::string port;    // as given: COM2, /dev/ttyUSB0; "simulated" for --simulate
  std::string device;  // the device path used, where one was
  int exitCode = DeviceFailed;
  std::string result;             // where the status alone does not say it: "not started", ...
  std::string message;            // what was shown on failure; empty on success
  Reason reason = Reason::None;   // why it failed, for a machine to count
  std::string systemError;        // the system's text of the call that failed; empty: none did
  std::uint16_t chipsErased = 0;  // the erases the device acknowledged
  int recordsAcknowledged = 0;
  std::chrono::system_clock::time_point start{};
  double seconds = 0;
  int run = 0;  // a station's count of runs on the port, given by the station's parent; 0: none
};

// The outcome of a port whose update never began, as of now.
PortOutcome UnstartedOutcome(const std::string& port, int exitCode, const std::string& message,
                             Reason reason = Reason::None);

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
