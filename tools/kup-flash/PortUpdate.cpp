/*
 * Updates one port or one simulated device and reports what came of it. UpdatePort sets up the
 * outcome and times the run; RunOnPort finds the device, builds the display, host and serial line
 * around the image, runs the update, and turns its result or exception into an exit status. Both
 * fill the same PortOutcome, and the general messages go in only where no closer one was set.
 */
#include "PortUpdate.h"

#include <cstdio>

#include "FlashHost.h"
#include "ProgressDisplay.h"
#include "Simulator.h"
#include "platform/Abort.h"
#include "platform/Comm.h"
#include "platform/ForwardingComm.h"
#include "platform/PortNames.h"
#include "platform/System.h"
#include "serial/ESerialException.h"
#include "serial/TSerial.h"
#include "update/ImageFigures.h"
#include "update/LoaderLine.h"
#include "update/UpdateRun.h"

namespace kup::flash {

using serial::ESerialException;
using serial::sPorts;
using serial::TSerial;

const char* ResultName(int exitCode) {
  switch (exitCode) {
    case Updated:
      return "updated";
    case DeviceFailed:
      return "device failed";
    case Usage:
      return "usage";
    case PortFailed:
      return "port not opened";
    case DamagedData:
      return "damaged data";
    case ReportFailed:
      return "report not written";
    case Cancelled:
      return "cancelled";
  }
  return "failed";
}

PortOutcome UnstartedOutcome(const std::string& port, int exitCode, const std::string& message) {
  PortOutcome outcome;
  outcome.port = port;
  outcome.exitCode = exitCode;
  outcome.message = message;
  outcome.start = std::chrono::system_clock::now();
  return outcome;
}

std::string ResultOf(const PortOutcome& outcome) {
  return outcome.result.empty() ? ResultName(outcome.exitCode) : outcome.result;
}

namespace {

// TSerial opens "COMn" for its port number, 1 to 9; a kup-flash port may be any COMn or a
// device path, so its open is handed the name the user gave, as it is.
class NamedPortComm final : public platform::ForwardingComm {
 public:
  NamedPortComm(platform::Comm& next, std::string name) : ForwardingComm(next), name_(std::move(name)) {}
  // The name TSerial asks for is dropped on purpose, so whichever port number it was given, the
  // open goes to name_.
  platform::Handle CreateFileA(const std::string&) override { return ForwardingComm::CreateFileA(name_); }

 private:
  std::string name_;
};

int RunOnPort(const Options& options, const std::string& portName, std::span<const std::uint8_t> image,
              PortReportConsole& mainThread, PortOutcome& outcome) {
  // Declared first and so destroyed last: the serial line and the run that use the simulated
  // device are gone before it is ended.
  Simulator simulator;
  std::string name = portName;  // what the open is given: COMn or a device path
  const bool comName = options.simulate == 0 && platform::ComPortNumber(portName).has_value();
  if (options.simulate > 0) {
    std::string error;
    if (!simulator.Start(image, error)) {
      std::fprintf(stderr, "kup-flash: %s\n", error.c_str());
      outcome.message = error;
      return PortFailed;
    }
    name = simulator.PortPath();
  } else if (comName) {
    const std::string note = DefaultDeviceNote(portName);
    if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  }
  // Filled in before anything is opened, so an outcome whose open fails still names its device.
  outcome.device = platform::PortDevice(name);
  mainThread.SetPortLabel(PortLabel(name, outcome.device));
  if (!comName && !platform::DevicePathsArePorts()) {
    outcome.message = "a device path cannot name a port here; use COM1 to COM256";
    std::fprintf(stderr, "kup-flash: %s\n", outcome.message.c_str());
    return Usage;
  }

  const ProgressDisplay::Style style =
      options.quiet ? ProgressDisplay::Style::None
                    : (platform::StderrIsTerminal() ? ProgressDisplay::Style::Bar : ProgressDisplay::Style::Lines);
  ProgressDisplay progress(stderr, style, static_cast<int>(update::FiguresOf(image).recordCount));
  FlashHost host(mainThread, progress, std::chrono::milliseconds(options.tickMs));
  host.SetMemClear(options.clearInternal);
  NamedPortComm comm(platform::SystemComm(), name);
  TSerial serial(comm);
  update::PrepareLoaderLine(serial);
  update::UpdateRun run(host, serial, image);

  // Stays a failure unless the run says otherwise, so a result the switch does not name cannot
  // pass as an update.
  int code = DeviceFailed;
  try {
    // The 1 does not choose a port: TSerial would open COM1 for it, and NamedPortComm puts the
    // real name in its place.
    switch (run.Run(sPorts{1})) {
      case update::RunResult::Success:
        code = Updated;
        break;
      case update::RunResult::PortNotOpened:
        if (platform::IsPermissionDenied(static_cast<std::uint32_t>(serial.ErrorCode()))) {
          // Name the device node too: its group is what the user must join.
          const std::string shown = PortLabel(name, outcome.device);
          std::fprintf(stderr,
                       "kup-flash: to use %s, add your user to the 'dialout' group "
                       "(sudo usermod -aG dialout $USER) and log in again\n",
                       shown.c_str());
        }
        code = PortFailed;
        break;
      case update::RunResult::ChecksumError:
        code = DamagedData;
        break;
    }
  } catch (const platform::EAbort&) {
    // No message is set here; if the console has no last error either, UpdatePort fills in
    // "cancelled".
    code = Cancelled;
  } catch (const ESerialException& e) {
    // Break is called before the error is shown and again after the try block, so it must bear a
    // second call.
    progress.Break();
    mainThread.ShowException(e);
    outcome.message = std::string(e.what()) + ".";
    code = DeviceFailed;
  }
  progress.Break();
  // Read after the catch blocks, so a cancelled or failed run also reports how far it got.
  outcome.chipsErased = run.ChipsErased();
  outcome.recordsAcknowledged = run.RecordsAcknowledged();
  // Keeps the text an exception has already put there, and leaves the message empty for a success.
  if (outcome.message.empty() && code != Updated) outcome.message = mainThread.LastError();

  if (options.simulate > 0 && code == Updated) {
    // Success is claimed only when the device's side agrees. (After a failed run the
    // simulator is ended with its summary when it goes out of scope.)
    const bool good = simulator.Verdict();
    std::fprintf(stderr, "kup-flash: simulated device: %s\n", good ? "updated correctly" : "NOT updated correctly");
    if (!good) {
      // The simulator's verdict overrules the run: a run that ended as 0 becomes 1 here when the
      // device's side disagrees.
      code = DeviceFailed;
      outcome.message = "simulated device: NOT updated correctly";
    }
  }
  return code;
}

}  // namespace

PortOutcome UpdatePort(const Options& options, const std::string& portName, std::span<const std::uint8_t> image,
                       PortReportConsole& mainThread) {
  PortOutcome outcome;
  outcome.port = options.simulate > 0 ? "simulated" : portName;
  outcome.start = std::chrono::system_clock::now();
  // The wall clock gives the date for the report, the steady clock the duration: the wall clock
  // may be set during a run, which would make the seconds wrong or even negative.
  const auto began = std::chrono::steady_clock::now();
  outcome.exitCode = RunOnPort(options, portName, image, mainThread, outcome);
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (outcome.exitCode == Cancelled && outcome.message.empty()) outcome.message = "cancelled";
  return outcome;
}

}  // namespace kup::flash
