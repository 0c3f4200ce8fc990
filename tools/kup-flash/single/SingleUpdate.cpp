#include "SingleUpdate.h"

#include "Cancel.h"
#include "DescriptorReport.h"
#include "PortLabels.h"
#include "PortUpdate.h"
#include "Report.h"
#include "platform/MainThread.h"

namespace kup::flash {

PortOutcome UpdateOnePort(const Options& options, const FlashImage& image, RunOutput& output) {
  const DescriptorReport descriptors;
  LabelledConsole mainThread(output);
  platform::InstallMainThread(&mainThread);
  // A cancel that came while the image was checked ends the run before the port is touched.
  PortOutcome outcome = CancelRequested()
                            ? UnstartedOutcome(options.simulate > 0 ? "simulated" : options.Ports().front(), Cancelled,
                                               "cancelled before the update started")
                            : UpdatePort(options, options.Ports().front(), image.Table(), mainThread);
  // Written after the update, so that it records what the device confirmed.
  if (!options.report.empty()) {
    std::string error;
    outcome.exitCode = AppendUpdateRecord(options.report, outcome, image, error);
    if (!error.empty()) output.Message("kup-flash: " + error);
  }
  platform::InstallMainThread(nullptr);
  descriptors.Print(output);
  return outcome;
}

}  // namespace kup::flash
