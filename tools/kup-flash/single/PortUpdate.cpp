#include "PortUpdate.h"

#include "FlashHost.h"
#include "SimulatedDevice.h"
#include "platform/Abort.h"
#include "platform/Comm.h"
#include "platform/FailureText.h"
#include "platform/ForwardingComm.h"
#include "platform/PortNames.h"
#include "platform/SerialPorts.h"
#include "serial/ESerialException.h"
#include "serial/TSerial.h"
#include "update/ImageFigures.h"
#include "update/LoaderLine.h"
#include "update/OperatorTexts.h"
#include "update/UpdateRun.h"

namespace kup::flash {

using serial::ESerialException;
using serial::sPorts;
using serial::TSerial;

namespace {

// The line the run opens: as the user named it (a COMn, a path) or the simulated device's.
struct Target {
  std::string name;    // what the open is given: COMn or a device path
  std::string device;  // the device behind it
};

// TSerial opens "COMn" for its port number, 1 to 9; a kup-flash port may be any COMn or a
// device path, so its open is handed the name the user gave, as it is.
class NamedPortComm final : public platform::ForwardingComm {
 public:
  NamedPortComm(platform::Comm& next, std::string name) : ForwardingComm(next), name_(std::move(name)) {}
  platform::Handle CreateFileA(const std::string&) override { return ForwardingComm::CreateFileA(name_); }

 private:
  std::string name_;
};

// The device the run talks to: a port's, or a simulated one. Its outcome's device and the
// console's label are set; a status other than Updated where it cannot be had.
int OpenTarget(const Options& options, const std::string& portName, std::span<const std::uint8_t> image,
               const RunStyle& style, LabelledConsole& console, SimulatedDevice& simulated, PortOutcome& outcome,
               Target& target) {
  RunOutput& output = console.Output();
  target.name = portName;
  const bool comName = options.simulate == 0 && platform::ComPortNumber(portName).has_value();
  if (options.simulate > 0) {
    std::string error;
    std::vector<std::string> args;
    if (style.simulatedPowerDelayMs > 0) args = {"--power-delay", std::to_string(style.simulatedPowerDelayMs)};
    if (!simulated.Start(image, args, error)) {
      output.Message("kup-flash: " + error);
      outcome.message = error;
      outcome.reason = Reason::PortNotOpened;
      return PortFailed;
    }
    target.name = simulated.PortPath();
  } else if (comName && style.sayDefaultDevice) {
    const std::string note = DefaultDeviceNote(portName);
    if (!note.empty()) output.Message(note);
  }
  outcome.device = platform::PortDevice(target.name);
  target.device = outcome.device;
  console.SetPortLabel(PortLabel(target.name, outcome.device));
  if (!comName && !platform::DevicePathsArePorts()) {
    outcome.message = "a device path cannot name a port here; use COM1 to COM256";
    outcome.reason = Reason::PortNotOpened;
    output.Message("kup-flash: " + outcome.message);
    return Usage;
  }
  return Updated;
}

// Which group a user who may not open the port must join.
void SayPermissionDenied(RunOutput& output, const Target& target) {
  // Name the device node too: its group is what the user must join.
  output.Message("kup-flash: to use " + PortLabel(target.name, target.device) +
                 ", add your user to the 'dialout' group (sudo usermod -aG dialout $USER) and log in again");
}

// The run itself, from the open to the verdict of the device's loader.
int RunUpdate(const Options& options, const Target& target, std::span<const std::uint8_t> image, const RunStyle& style,
              LabelledConsole& console, PortOutcome& outcome, bool& noDevice) {
  RunOutput& output = console.Output();
  FlashHost host(console, output, static_cast<int>(update::FiguresOf(image).recordCount),
                 std::chrono::milliseconds(options.tickMs));
  host.SetMemClear(options.clearInternal);
  NamedPortComm comm(platform::SystemComm(), target.name);
  TSerial serial(comm);
  update::PrepareLoaderLine(serial);
  update::UpdateRun run(host, serial, image);
  host.Watch(run);

  int code = DeviceFailed;
  try {
    switch (run.Run(sPorts{1})) {
      case update::RunResult::Success:
        code = Updated;
        break;
      case update::RunResult::PortNotOpened:
        if (platform::IsPermissionDenied(static_cast<std::uint32_t>(serial.ErrorCode())))
          SayPermissionDenied(output, target);
        code = PortFailed;
        outcome.reason = Reason::PortNotOpened;
        break;
      case update::RunResult::ChecksumError:
        code = DamagedData;
        outcome.reason = Reason::ImageDamaged;
        break;
    }
  } catch (const platform::EAbort&) {
    noDevice = style.quietWithoutDevice && !host.ReachedDialogue();
    code = Cancelled;
    outcome.reason = Reason::Cancelled;
  } catch (const ESerialException& e) {
    const bool noAnswer = std::string(e.what()) == update::text::NoAnswer;
    noDevice = style.quietWithoutDevice && !host.ReachedDialogue() && noAnswer;
    if (!noDevice) console.ShowException(e);
    outcome.message = platform::FailureText(e).value_or(std::string());
    code = DeviceFailed;
    // A call on the port that failed first (a device gone) is the cause; the dialogue's
    // missing or wrong answer follows from it.
    outcome.reason = !console.FirstError().empty() ? Reason::IoError
                     : !noAnswer                   ? Reason::WrongAnswer
                     : host.ReachedDialogue()      ? Reason::NoAnswer
                                                   : Reason::NoPowerUp;
  }
  output.EndProgress();
  outcome.chipsErased = run.ChipsErased();
  outcome.recordsAcknowledged = run.RecordsAcknowledged();
  if (code != Updated) outcome.systemError = console.FirstError();
  if (outcome.message.empty() && code != Updated) outcome.message = console.LastError();
  return code;
}

int RunOnPort(const Options& options, const std::string& portName, std::span<const std::uint8_t> image,
              const RunStyle& style, LabelledConsole& console, PortOutcome& outcome, bool& noDevice) {
  SimulatedDevice simulated(console.Output(), style.quietWithoutDevice);
  Target target;
  const int opened = OpenTarget(options, portName, image, style, console, simulated, outcome, target);
  if (opened != Updated) return opened;
  int code = RunUpdate(options, target, image, style, console, outcome, noDevice);
  if (noDevice) {
    simulated.Silence();
  } else {
    simulated.Release();
  }
  if (options.simulate > 0 && code == Updated) {
    // Success is claimed only when the device's side agrees. (After a failed run the
    // simulator is ended with its summary when it goes out of scope.)
    const bool good = simulated.Verdict();
    console.Output().Message(std::string("kup-flash: simulated device: ") +
                             (good ? "updated correctly" : "NOT updated correctly"));
    if (!good) {
      code = DeviceFailed;
      outcome.message = "simulated device: NOT updated correctly";
      outcome.reason = Reason::NotVerified;
    }
  }
  return code;
}

}  // namespace

PortOutcome UpdatePort(const Options& options, const std::string& portName, std::span<const std::uint8_t> image,
                       LabelledConsole& console, const RunStyle& style, bool* noDevice) {
  PortOutcome outcome;
  outcome.port = options.simulate > 0 ? "simulated" : portName;
  outcome.start = std::chrono::system_clock::now();
  const auto began = std::chrono::steady_clock::now();
  console.Output().RunStarted(outcome.start);
  console.ForgetLastError();
  bool metNoDevice = false;
  outcome.exitCode = RunOnPort(options, portName, image, style, console, outcome, metNoDevice);
  if (noDevice != nullptr) *noDevice = metNoDevice;
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (outcome.exitCode == Cancelled && outcome.message.empty()) outcome.message = "cancelled";
  return outcome;
}

}  // namespace kup::flash
