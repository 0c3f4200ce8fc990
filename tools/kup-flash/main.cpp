// kup-flash: the update run for production lines and scripts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FlashHost.h"
#include "Options.h"
#include "PortReport.h"
#include "ProgressDisplay.h"
#include "Simulator.h"
#include "platform/Abort.h"
#include "platform/CancelSignals.h"
#include "platform/ConsoleMainThread.h"
#include "platform/System.h"
#include "serial/ESerialException.h"
#include "serial/TSerial.h"
#include "update/FirmwareImage.h"
#include "update/LoaderLine.h"
#include "update/UpdateRun.h"

namespace {

using namespace kup;
using namespace kup::serial;
using namespace kup::flash;

enum ExitCode { Updated = 0, DeviceFailed = 1, Usage = 2, PortFailed = 3, DamagedData = 4, Cancelled = 130 };

extern "C" void OnInterrupt(int) { FlashHost::interrupted = true; }

int Update(const Options& options, PortReportConsole& mainThread) {
  const std::string portName = options.Ports().front();
  int portNumber = ComPortNumber(portName);
  Simulator simulator;
  std::string device = portName;
  if (options.simulate > 0) {
    std::string error;
    if (!simulator.Start(error)) {
      std::fprintf(stderr, "kup-flash: %s\n", error.c_str());
      return PortFailed;
    }
    device = simulator.PortPath();
    portNumber = 0;
  } else if (portNumber != 0) {
    const std::string note = DefaultDeviceNote(portName);
    if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  }
  mainThread.SetPortLabel(portNumber != 0 ? PortLabel(portName, platform::PortDevice(portName))
                                          : PortLabel(device, device));
  if (portNumber == 0) {
    portNumber = 1;
    if (!platform::AssignPortDevice(portNumber, device)) {
      std::fprintf(stderr, "kup-flash: a device path cannot name a port here; use COM1 to COM9\n");
      return Usage;
    }
  }

  const ProgressDisplay::Style style =
      options.quiet ? ProgressDisplay::Style::None
                    : (platform::StderrIsTerminal() ? ProgressDisplay::Style::Bar : ProgressDisplay::Style::Lines);
  ProgressDisplay progress(stderr, style, update::FirmwareBlockRecordCount());
  FlashHost host(mainThread, progress, std::chrono::milliseconds(options.tickMs));
  host.SetMemClear(options.clearInternal);
  TSerial serial;
  update::PrepareLoaderLine(serial);
  update::UpdateRun run(host, serial);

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
    code = DeviceFailed;
  }
  progress.Break();

  if (options.simulate > 0 && code == Updated) {
    // Success is claimed only when the device's side agrees. (After a failed run the
    // simulator is ended with its summary when it goes out of scope.)
    const bool good = simulator.Verdict();
    std::fprintf(stderr, "kup-flash: simulated device: %s\n", good ? "updated correctly" : "NOT updated correctly");
    if (code == Updated && !good) code = DeviceFailed;
  }
  return code;
}

// KUP_FD_REPORT in the environment (for the soak, tests/soak/run): at the end, the descriptors
// the update opened and left open, which must be none.
class DescriptorReport {
 public:
  DescriptorReport() : enabled_(std::getenv("KUP_FD_REPORT") != nullptr) {
    if (enabled_) before_ = platform::OpenDescriptors();
  }
  void Print() const {
    if (!enabled_) return;
    std::vector<platform::OpenDescriptor> left;
    for (const auto& fd : platform::OpenDescriptors()) {
      if (std::find(before_.begin(), before_.end(), fd) == before_.end()) left.push_back(fd);
    }
    std::fprintf(stderr, "kup-flash: descriptors left open: %zu\n", left.size());
    for (const auto& fd : left) std::fprintf(stderr, "kup-flash:   %d -> %s\n", fd.number, fd.target.c_str());
  }

 private:
  bool enabled_;
  std::vector<platform::OpenDescriptor> before_;
};

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a port must never take the number of stdout or stderr.
  if (!platform::EnsureStandardDescriptors()) return PortFailed;
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  std::string error;
  if (!ParseOptions(args, options, error)) {
    std::fprintf(stderr, "kup-flash: %s\n%s", error.c_str(), UsageText);
    return Usage;
  }
  switch (options.action) {
    case Options::Action::Help:
      std::fputs(UsageText, stdout);
      return Updated;
    case Options::Action::Version:
      std::printf("kup-flash %s\n", KUP_VERSION);
      return Updated;
    case Options::Action::ListPorts: {
      const auto ports = platform::ListSerialPorts();
      if (ports.empty()) std::puts("no serial devices found");
      for (const auto& port : ports) {
        std::printf("%-5s %-20s %s\n", port.comName.empty() ? "-" : port.comName.c_str(), port.device.c_str(),
                    port.description.c_str());
      }
      return Updated;
    }
    case Options::Action::Update:
      break;
  }

  const DescriptorReport descriptors;
  PortReportConsole mainThread;
  platform::InstallMainThread(&mainThread);
  // A dropped terminal cancels like Ctrl-C; a closed output pipe only silences us.
  platform::InstallCancelSignals(OnInterrupt);
  const int code = Update(options, mainThread);
  platform::InstallMainThread(nullptr);
  descriptors.Print();
  return code;
}
