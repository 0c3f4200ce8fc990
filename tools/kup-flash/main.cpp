// kup-flash: the update run for production lines and scripts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "FlashHost.h"
#include "FlashImage.h"
#include "Gang.h"
#include "GangMember.h"
#include "Options.h"
#include "PortReport.h"
#include "PortUpdate.h"
#include "Report.h"
#include "platform/CancelSignals.h"
#include "platform/ConsoleMainThread.h"
#include "platform/System.h"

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
  // As early as can be: a cancel that comes while the image is checked still gets the clean
  // exit status. A dropped terminal cancels like Ctrl-C; a closed output pipe only silences us.
  platform::InstallCancelSignals(OnInterrupt);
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
      if (options.json) {
        std::fputs(PortListJson(ports).c_str(), stdout);
        return Updated;
      }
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

  // A member of a gang reports to the gang's parent from here on; the end of its input is
  // its cancel.
  std::optional<GangMember> member;
  if (options.member) member.emplace([] { FlashHost::interrupted = true; });

  // The whole image is checked before any port or simulator is touched: a damaged one must
  // put nothing on any line. A gang checks it once, before any member starts.
  FlashImage image;
  switch (LoadFlashImage(options, image, error)) {
    case ImageLoad::Loaded:
      break;
    case ImageLoad::WrongUsage:
      std::fprintf(stderr, "kup-flash: %s\n%s", error.c_str(), UsageText);
      return Usage;
    case ImageLoad::Damaged:
      std::fprintf(stderr, "kup-flash: %s\n", error.c_str());
      return DamagedData;
  }
  if (IsGang(options)) return RunGang(options);

  const DescriptorReport descriptors;
  PortReportConsole mainThread;
  platform::InstallMainThread(&mainThread);
  PortOutcome outcome = UpdatePort(options, options.Ports().front(), image.Table(), mainThread);
  // Written after the update, so that it records what the device confirmed.
  if (!options.report.empty()) outcome.exitCode = AppendUpdateRecord(options.report, outcome, image);
  platform::InstallMainThread(nullptr);
  descriptors.Print();
  if (member) member->Finish(outcome);
  return outcome.exitCode;
}
