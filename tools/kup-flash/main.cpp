// kup-flash: the update run for production lines and scripts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Cancel.h"
#include "DistinctTargets.h"
#include "single/FlashImage.h"
#include "line/Gang.h"
#include "line/GangMember.h"
#include "Options.h"
#include "single/PortLabels.h"
#include "single/PortUpdate.h"
#include "single/Report.h"
#include "line/StationPort.h"
#include "single/RunOutput.h"
#include "record/ReportWriter.h"
#include "platform/ConsoleMainThread.h"
#include "platform/PortMap.h"
#include "platform/PortNames.h"
#include "platform/OpenDescriptors.h"
#include "platform/RunningProgram.h"
#include "platform/SerialPorts.h"
#include "platform/StandardStreams.h"
#include "platform/Terminal.h"

namespace {

using namespace kup;
using namespace kup::flash;

// KUP_FD_REPORT in the environment (for the soak, tests/soak/run): at the end, the descriptors
// the update opened and left open, which must be none.
class DescriptorReport {
 public:
  DescriptorReport() : enabled_(std::getenv("KUP_FD_REPORT") != nullptr) {
    if (enabled_) before_ = platform::OpenDescriptors();
  }
  void Print(RunOutput& output) const {
    if (!enabled_) return;
    std::vector<platform::OpenDescriptor> left;
    for (const auto& fd : platform::OpenDescriptors()) {
      if (std::find(before_.begin(), before_.end(), fd) == before_.end()) left.push_back(fd);
    }
    output.Message("kup-flash: descriptors left open: " + std::to_string(left.size()));
    for (const auto& fd : left) output.Message("kup-flash:   " + std::to_string(fd.number) + " -> " + fd.target);
  }

 private:
  bool enabled_;
  std::vector<platform::OpenDescriptor> before_;
};

// A member's image is the one its parent checked, handed over on its input; from then on the
// end of its input is its cancel. An input that ends before the whole image (or carries none)
// is a parent that cancelled or died first: the port is never touched.
// --expect-sha256: the image is the one the line was set up for.
bool ExpectedImage(const Options& options, const FlashImage& image, std::string& error) {
  if (options.expectSha256.empty() || image.sha256 == options.expectSha256) return true;
  error = "the image is not the one expected: its SHA-256 is " + image.sha256 + ", not " + options.expectSha256 +
          "; nothing was sent";
  return false;
}

ImageLoad ReceiveImage(GangMember& member, FlashImage& image, std::string& error) {
  std::vector<std::uint8_t> table;
  if (!member.ReceiveImage(table, error)) {
    CancelRequested() = true;
    return ImageLoad::Damaged;
  }
  member.WatchInput([] { CancelRequested() = true; });
  return TakeHandedImage(std::move(table), image, error);
}

// Progress on standard error: a bar drawn in place on a terminal, plain lines otherwise.
ProgressDisplay::Style ConsoleProgressStyle(const Options& options) {
  if (options.quiet) return ProgressDisplay::Style::None;
  return platform::StderrIsTerminal() ? ProgressDisplay::Style::Bar : ProgressDisplay::Style::Lines;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a port must never take the number of stdout or stderr.
  if (!platform::EnsureStandardDescriptors()) return PortFailed;
  // As early as can be, and once: a cancel that comes while the image is checked still ends
  // the run before anything is sent. A dropped terminal cancels like Ctrl-C; a closed output
  // pipe only silences us.
  InstallCancel();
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
      std::fputs(PortListText(ports).c_str(), stdout);
      return Updated;
    }
    case Options::Action::MapPort:
    case Options::Action::UnmapPort: {
      const platform::MapResult result = platform::MapPort(options.mapPort, options.mapDevice, error);
      if (result != platform::MapResult::Written) std::fprintf(stderr, "kup-flash: %s\n", error.c_str());
      // A device refused is a wrong argument; a map that cannot be written is not.
      return result == platform::MapResult::Written         ? Updated
             : result == platform::MapResult::DeviceRefused ? Usage
                                                            : DeviceFailed;
    }
    case Options::Action::Update:
      break;
  }
  if (!DistinctTargets(options, error)) {
    std::fprintf(stderr, "kup-flash: %s\n%s", error.c_str(), UsageText);
    return Usage;
  }

  // Where the run's output goes: a member of a gang tells the gang's parent everything, as the
  // protocol's lines; anyone else has the console.
  std::optional<GangMember> member;
  std::optional<MemberOutput> memberOutput;
  std::optional<ConsoleOutput> consoleOutput;
  if (options.member) {
    platform::SetProcessName("kup-flash");
    platform::SayPortMapProblems(false);  // the parent has said them
    member.emplace();
    memberOutput.emplace([&member](const std::string& line) { member->Send(line); });
  } else {
    consoleOutput.emplace(stdout, stderr, ConsoleProgressStyle(options));
  }
  RunOutput& output = member ? static_cast<RunOutput&>(*memberOutput) : *consoleOutput;

  // The whole image is checked before any port or simulator is touched: a damaged one must
  // put nothing on any line. A gang checks it once, before any member starts, and hands the
  // members what it checked.
  FlashImage image;
  switch (member ? ReceiveImage(*member, image, error) : LoadFlashImage(options, image, error)) {
    case ImageLoad::Loaded:
      break;
    case ImageLoad::WrongUsage:
      std::fprintf(stderr, "kup-flash: %s\n%s", error.c_str(), UsageText);
      return Usage;
    case ImageLoad::Damaged: {
      const int code = member && CancelRequested() ? Cancelled : DamagedData;
      if (code == DamagedData) output.Message("kup-flash: " + error);
      if (member)
        memberOutput->Outcome(UnstartedOutcome(options.Ports().front(), code, error,
                                               code == Cancelled ? Reason::Cancelled : Reason::ImageDamaged));
      return code;
    }
  }
  // Not the image this line was set up for: refused as a damaged one, before anything is sent.
  if (!member && !ExpectedImage(options, image, error)) {
    output.Message("kup-flash: " + error);
    return DamagedData;
  }
  for (const std::string& warning : image.warnings) output.Message("kup-flash: warning: " + warning);
  if (!member && IsGang(options)) return RunGang(options, image);

  // Opened once, now that the checks are done: the record goes where the path led at the start.
  std::optional<ReportWriter> report;
  if (!member) {
    report.emplace(
        options.report, [&output](std::size_t, const std::string& text) { output.Message("kup-flash: " + text); },
        &CancelRequested());
  }

  const DescriptorReport descriptors;
  LabelledConsole mainThread(output);
  platform::InstallMainThread(&mainThread);
  if (options.station && member) {
    // A station's port: every run's outcome goes to the parent as it ends.
    const int code = CancelRequested() ? Updated
                                       : RunStationPort(options, options.Ports().front(), image.Table(), mainThread,
                                                        [&](const PortOutcome& run) { memberOutput->Outcome(run); });
    platform::InstallMainThread(nullptr);
    descriptors.Print(output);
    return code;
  }
  // A cancel that came while the image was checked ends the run before the port is touched.
  PortOutcome outcome = CancelRequested()
                            ? UnstartedOutcome(options.simulate > 0 ? "simulated" : options.Ports().front(), Cancelled,
                                               "cancelled before the update started", Reason::Cancelled)
                            : UpdatePort(options, options.Ports().front(), image.Table(), mainThread);
  // Written after the update, so that it records what the device confirmed.
  if (report && report->Enabled()) {
    const std::size_t line =
        report->Write(UpdateRecordLine(outcome, image, PlaceOf(outcome, options.stationName)), RecordName(outcome));
    report->Finish();
    outcome.exitCode = StatusWithRecord(outcome, report->Failure(line));
  }
  platform::InstallMainThread(nullptr);
  descriptors.Print(output);
  if (member) memberOutput->Outcome(outcome);
  return outcome.exitCode;
}
