#include "PortUpdate.h"

#include <cstdio>

#include "FlashHost.h"
#include "ProgressDisplay.h"
#include "Simulator.h"
#include "platform/Abort.h"
#include "platform/FailureText.h"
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

int RunOnPort(const Options& options, const std::string& portName, std::span<const std::uint8_t> image,
              PortReportConsole& mainThread, PortOutcome& outcome) {
  int portNumber = ComPortNumber(portName);
  Simulator simulator;
  std::string device = portName;
  if (options.simulate > 0) {
    std::string error;
    if (!simulator.Start(image, error)) {
      std::fprintf(stderr, "kup-flash: %s\n", error.c_str());
      outcome.message = error;
      return PortFailed;
    }
    device = simulator.PortPath();
    portNumber = 0;
  } else if (portNumber != 0) {
    const std::string note = DefaultDeviceNote(portName);
    if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  }
  outcome.device = portNumber != 0 ? platform::PortDevice(portName) : device;
  mainThread.SetPortLabel(portNumber != 0 ? PortLabel(portName, outcome.device) : PortLabel(device, device));
  if (portNumber == 0) {
    portNumber = 1;
    if (!platform::AssignPortDevice(portNumber, device)) {
      outcome.message = "a device path cannot name a port here; use COM1 to COM9";
      std::fprintf(stderr, "kup-flash: %s\n", outcome.message.c_str());
      return Usage;
    }
  }

  const ProgressDisplay::Style style =
      options.quiet ? ProgressDisplay::Style::None
                    : (platform::StderrIsTerminal() ? ProgressDisplay::Style::Bar : ProgressDisplay::Style::Lines);
  ProgressDisplay progress(stderr, style, static_cast<int>(update::FiguresOf(image).recordCount));
  FlashHost host(mainThread, progress, std::chrono::milliseconds(options.tickMs));
  host.SetMemClear(options.clearInternal);
  TSerial serial;
  update::PrepareLoaderLine(serial);
  update::UpdateRun run(host, serial, image);

  int code = DeviceFailed;
  try {
    switch (run.Run(static_cast<sPorts>(portNumber))) {
      case update::RunResult::Success:
        code = Updated;
        break;
      case update::RunResult::PortNotOpened:
        if (platform::IsPermissionDenied(static_cast<std::uint32_t>(serial.ErrorCode()))) {
          // Name the device node too: its group is what the user must join.
          const std::string node = platform::PortDevice(device);
          const std::string shown = node == device ? device : device + " (" + node + ")";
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
    code = Cancelled;
  } catch (const ESerialException& e) {
    progress.Break();
    mainThread.ShowException(e);
    outcome.message = platform::FailureText(e).value_or(std::string());
    code = DeviceFailed;
  }
  progress.Break();
  outcome.chipsErased = run.ChipsErased();
  outcome.recordsAcknowledged = run.RecordsAcknowledged();
  if (outcome.message.empty() && code != Updated) outcome.message = mainThread.LastError();

  if (options.simulate > 0 && code == Updated) {
    // Success is claimed only when the device's side agrees. (After a failed run the
    // simulator is ended with its summary when it goes out of scope.)
    const bool good = simulator.Verdict();
    std::fprintf(stderr, "kup-flash: simulated device: %s\n", good ? "updated correctly" : "NOT updated correctly");
    if (!good) {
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
  const auto began = std::chrono::steady_clock::now();
  outcome.exitCode = RunOnPort(options, portName, image, mainThread, outcome);
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (outcome.exitCode == Cancelled && outcome.message.empty()) outcome.message = "cancelled";
  return outcome;
}

}  // namespace kup::flash
