#include "Member.h"

#include "Cancel.h"
#include "MemberOutput.h"
#include "StationPort.h"
#include "single/DescriptorReport.h"
#include "single/FlashImage.h"
#include "single/PortLabels.h"
#include "single/SingleUpdate.h"
#include "platform/MainThread.h"
#include "platform/PortNames.h"
#include "platform/RunningProgram.h"

namespace kup::flash {

namespace {

// A member's image is the one its parent checked, handed over on its input; from then on the
// end of its input is its cancel. An input that ends before the whole image (or carries none)
// is a parent that cancelled or died first: the port is never touched.
ImageLoad ReceiveImage(MemberSide& side, FlashImage& image, std::string& error) {
  std::vector<std::uint8_t> table;
  if (!side.ReceiveImage(table, error)) {
    CancelRequested() = true;
    return ImageLoad::Damaged;
  }
  side.WatchInput([] { CancelRequested() = true; });
  return TakeHandedImage(std::move(table), image, error);
}

// A station's port: every run's outcome goes to the parent as it ends.
int RunStationMember(const Options& options, const FlashImage& image, MemberOutput& output) {
  const DescriptorReport descriptors;
  LabelledConsole mainThread(output);
  platform::InstallMainThread(&mainThread);
  const int code = CancelRequested() ? Done
                                     : RunStationPort(options, options.Ports().front(), image.Table(), mainThread,
                                                      [&](const PortOutcome& run) { output.Outcome(run); });
  platform::InstallMainThread(nullptr);
  descriptors.Print(output);
  return code;
}

}  // namespace

int RunMember(const Options& options, MemberSide& side, std::FILE* err) {
  platform::SetProcessName("kup-flash");
  platform::SayPortMapProblems(false);  // the parent has said them
  MemberOutput output([&side](const std::string& line) { side.Send(line); });
  FlashImage image;
  std::string error;
  switch (ReceiveImage(side, image, error)) {
    case ImageLoad::Loaded:
      break;
    case ImageLoad::WrongUsage:
      std::fprintf(err, "kup-flash: %s\n%s", error.c_str(), TryHelpText);
      return Usage;
    case ImageLoad::Damaged: {
      const int code = CancelRequested() ? Cancelled : DamagedData;
      if (code == DamagedData) output.Message("kup-flash: " + error);
      output.Outcome(UnstartedOutcome(options.Ports().front(), code, error,
                                      code == Cancelled ? Reason::Cancelled : Reason::ImageDamaged));
      return code;
    }
  }
  for (const std::string& warning : image.warnings) output.Message("kup-flash: warning: " + warning);
  if (options.station) return RunStationMember(options, image, output);
  const PortOutcome outcome = UpdateOnePort(options, image, output);
  output.Outcome(outcome);
  return outcome.exitCode;
}

}  // namespace kup::flash
