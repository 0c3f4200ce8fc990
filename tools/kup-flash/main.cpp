// kup-flash: the update run for production lines and scripts. main reads the command line and
// hands it to one of four: the commands that update nothing (Admin.h), one port in this
// process (single/), a gang or a station (line/), or a member of one (line/Member.h). Every
// output each writes to comes from here.
#include <cstdio>
#include <string>
#include <vector>

#include "ProjectVersion.h"
#include "Admin.h"
#include "Cancel.h"
#include "DistinctTargets.h"
#include "Options.h"
#include "Outcome.h"
#include "line/Line.h"
#include "line/Member.h"
#include "platform/LastResort.h"
#include "platform/StandardStreams.h"
#include "platform/Terminal.h"
#include "single/FlashImage.h"
#include "single/RunOutput.h"
#include "single/SingleUpdate.h"

namespace {

using namespace kup;
using namespace kup::flash;

// Progress on standard error: a bar drawn in place on a terminal, plain lines otherwise.
ProgressDisplay::Style ConsoleProgressStyle(const Options& options) {
  if (options.quiet) return ProgressDisplay::Style::None;
  return platform::StderrIsTerminal() ? ProgressDisplay::Style::Bar : ProgressDisplay::Style::Lines;
}

// A gang's or a station's parent: the table on standard output, the display on standard error.
LineConsole ParentConsole(const Options& options) {
  LineConsole console;
  console.table = stdout;
  console.display = stderr;
  console.quiet = options.quiet;
  console.cursorMoves = platform::StderrTakesCursorMoves();
  if (console.cursorMoves) console.terminal = platform::StderrTerminalSize();
  return console;
}

// The whole image is checked before any port or simulator is touched: a damaged one must put
// nothing on any line. A gang checks it once, before any member starts, and hands the members
// what it checked. The exit status where it fails, else nothing.
std::optional<int> CheckImage(const Options& options, FlashImage& image, RunOutput& output) {
  std::string error;
  switch (LoadFlashImage(options, image, error)) {
    case ImageLoad::Loaded:
      break;
    case ImageLoad::WrongUsage:
      std::fprintf(stderr, "kup-flash: %s\n%s", error.c_str(), TryHelpText);
      return Usage;
    case ImageLoad::Damaged:
      output.Message("kup-flash: " + error);
      return DamagedData;
  }
  // Not the image this line was set up for: refused as a damaged one, before anything is sent.
  if (!options.expectSha256.empty() && image.sha256 != options.expectSha256) {
    output.Message("kup-flash: the image is not the one expected: its SHA-256 is " + image.sha256 + ", not " +
                   options.expectSha256 + "; nothing was sent");
    return DamagedData;
  }
  for (const std::string& warning : image.warnings) output.Message("kup-flash: warning: " + warning);
  return std::nullopt;
}

int Main(int argc, char** argv) {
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
    std::fprintf(stderr, "kup-flash: %s\n%s", error.c_str(), TryHelpText);
    return Usage;
  }
  switch (options.action) {
    case Options::Action::Help:
      std::fputs(UsageText, stdout);
      return Done;
    case Options::Action::Version:
      std::printf("kup-flash %s\n", KUP_PROJECT_VERSION);
      return Done;
    case Options::Action::ListPorts:
    case Options::Action::MapPort:
    case Options::Action::UnmapPort:
      return RunAdmin(options, stdout, stderr);
    case Options::Action::Update:
      break;
  }
  if (!DistinctTargets(options, error)) {
    std::fprintf(stderr, "kup-flash: %s\n%s", error.c_str(), TryHelpText);
    return Usage;
  }
  // A member of a gang tells the gang's parent everything, as the protocol's lines on its
  // standard output; anyone else has the console.
  if (options.member) {
    MemberSide side;
    return RunMember(options, side, stderr);
  }
  ConsoleOutput console(stdout, stderr, ConsoleProgressStyle(options));
  FlashImage image;
  if (const auto failed = CheckImage(options, image, console)) return *failed;
  if (IsLine(options)) return RunLine(options, image, ParentConsole(options));
  return UpdateOnePort(options, image, console).exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // What nothing caught is said, and the run ends as failed rather than aborted.
  return platform::RunToTheEnd("kup-flash", DeviceFailed, [&] { return Main(argc, argv); });
}
