#include "SingleUpdate.h"

#include "Cancel.h"
#include "DescriptorReport.h"
#include "PortLabels.h"
#include "PortUpdate.h"
#include "Report.h"
#include "platform/MainThread.h"
#include "record/ReportWriter.h"

namespace kup::flash {

PortOutcome UpdateOnePort(const Options& options, const FlashImage& image, RunOutput& output) {
  // Opened once, before the update: the record goes where the path led at the start.
  ReportWriter report(
      options.report, [&output](std::size_t, const std::string& text) { output.Message("kup-flash: " + text); },
      &CancelRequested());
  const DescriptorReport descriptors;
  LabelledConsole mainThread(output);
  platform::InstallMainThread(&mainThread);
  // A cancel that came while the image was checked ends the run before the port is touched.
  PortOutcome outcome = CancelRequested()
                            ? UnstartedOutcome(options.simulate > 0 ? "simulated" : options.Ports().front(), Cancelled,
                                               "cancelled before the update started", Reason::Cancelled)
                            : UpdatePort(options, options.Ports().front(), image.Table(), mainThread);
  // Written after the update, so that it records what the device confirmed.
  if (report.Enabled()) {
    const std::size_t line =
        report.Write(UpdateRecordLine(outcome, image, PlaceOf(outcome, options.stationName)), RecordName(outcome));
    report.Finish();
    outcome.exitCode = StatusWithRecord(outcome, report.Failure(line));
  }
  platform::InstallMainThread(nullptr);
  descriptors.Print(output);
  return outcome;
}

}  // namespace kup::flash
