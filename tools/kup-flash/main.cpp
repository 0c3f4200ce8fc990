// kup-flash: the update run for production lines and scripts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "FlashHost.h"
#include "Gang.h"
#include "GangMember.h"
#include "Options.h"
#include "PortReport.h"
#include "PortUpdate.h"
#include "platform/CancelSignals.h"
#include "platform/ConsoleMainThread.h"
#include "platform/System.h"
#include "update/FirmwareImage.h"

namespace {

using namespace kup;
using namespace kup::flash;

extern "C" void OnInterrupt(int) { FlashHost::interrupted = true; }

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
  if (IsGang(options)) return RunGang(options);

  // A member of a gang reports to the gang's parent from here on; the end of its input is
  // its cancel.
  std::optional<GangMember> member;
  if (options.member) member.emplace([] { FlashHost::interrupted = true; });
  const DescriptorReport descriptors;
  PortReportConsole mainThread;
  platform::InstallMainThread(&mainThread);
  // A dropped terminal cancels like Ctrl-C; a closed output pipe only silences us.
  platform::InstallCancelSignals(OnInterrupt);
  const PortOutcome outcome = UpdatePort(options, options.Ports().front(), update::FirmwareImage(), mainThread);
  platform::InstallMainThread(nullptr);
  descriptors.Print();
  if (member) member->Finish(outcome);
  return outcome.exitCode;
}
