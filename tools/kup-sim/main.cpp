// kup-sim: the resident loader of a KORVALD / BRANTEL device, for the updater's tests, its
// benchmarks and its demo, on a pseudo-terminal or a real serial port.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "ProjectVersion.h"
#include "platform/ErrnoText.h"
#include "platform/LastResort.h"
#include "platform/StandardStreams.h"
#include "tools/kup-sim/DeviceLine.h"
#include "tools/kup-sim/Dump.h"
#include "tools/kup-sim/Flash.h"
#include "tools/kup-sim/Loader.h"
#include "tools/kup-sim/Options.h"
#include "tools/kup-sim/PtyLine.h"
#include "tools/kup-sim/SettingsKeys.h"
#include "tools/kup-sim/Simulator.h"
#include "tools/kup-sim/Verdict.h"

namespace {

constexpr int ExitUsage = 2;

int Usage(const std::string& error) {
  std::fprintf(stderr, "kup-sim: %s\nTry 'kup-sim --help'.\n", error.c_str());
  return ExitUsage;
}

constexpr int ExitVerdictBad = 1;

int Main(int argc, char** argv) {
  if (!kup::platform::EnsureStandardDescriptors()) return ExitUsage;
  using namespace kup::sim;

  std::string error;
  const auto options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) return Usage(error);
  if (options->help) {
    std::fputs(UsageText, stdout);
    return 0;
  }
  if (options->version) {
    std::printf("kup-sim %s\n", KUP_PROJECT_VERSION);
    return 0;
  }

  std::optional<ExpectedImage> image;
  if (!options->expectImage.empty()) {
    image = LoadImage(options->expectImage, error);
    if (!image) return Usage("--expect-image " + options->expectImage + ": " + error);
  }
  if (!options->dump.empty() && !DumpWritable(options->dump, error)) {
    return Usage("--dump " + options->dump + ": " + error);
  }

  // The signals come through a descriptor, so that the wait sees them and the link goes.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (stopFd < 0) return Usage(std::string("signalfd: ") + kup::platform::ErrnoText(errno));
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<Line> line;
  try {
    if (options->device.empty()) {
      line = std::make_unique<PtyLine>(options->link);
    } else {
      line = std::make_unique<DeviceLine>(options->device);
    }
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "kup-sim: %s\n", e.what());
    return ExitUsage;
  }
  std::printf("%s\n", line->Path().c_str());
  std::fflush(stdout);

  Flash flash;
  Loader loader(SettingsKeys(), flash);
  Simulator simulator(*options, *line, loader, image ? &*image : nullptr, stderr);
  const int status = simulator.Serve(stopFd);
  close(stopFd);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // What nothing caught is said, and the verdict is bad rather than the program aborted.
  return kup::platform::RunToTheEnd("kup-sim", ExitVerdictBad, [&] { return Main(argc, argv); });
}
