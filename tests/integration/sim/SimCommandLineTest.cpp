// kup-sim's command line: help, version, and a clear refusal with status 2 for what it cannot do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProjectVersion.h"
#include "tests/integration/sim/SimProcess.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

namespace kup::sim::test {
namespace {

using ::kup::test::TempDir;

using ::testing::HasSubstr;
using ::testing::StartsWith;

// With --help the usage line comes where a serving sim would print its port, so Port() picks it
// up.
TEST(SimCommandLine, HelpExplainsAndEndsWell) {
  SimProcess sim({"--help"});
  EXPECT_EQ(sim.Port(), "Usage: kup-sim [OPTION]...");
  EXPECT_EQ(sim.Wait(), 0);
}

// The version line is what help2man and a packager read: the program's name, then the project's.
TEST(SimCommandLine, VersionNamesTheProgramAndTheProjectVersion) {
  SimProcess sim({"--version"});
  EXPECT_EQ(sim.Port(), "kup-sim " KUP_PROJECT_VERSION);
  EXPECT_EQ(sim.Wait(), 0);
  EXPECT_EQ(sim.Stderr(), "");
}

// Each case starts a process of its own and checks three things: no port was announced, the exit
// status is 2, and standard error begins with the message given. The status differs from the 1
// that a bad verdict gives, so a script can tell a refused command line from a failed update.
TEST(SimCommandLine, RefusesWhatItCannotDoWithStatus2) {
  TempDir dir("kup-sim-test-");
  // Serves two cases: as a file in the way of --link, and as a --device that exists but is no
  // terminal. The braces around the writing stream close it, and so flush the file, before a sim
  // looks at it.
  const std::string notALink = dir / "file";
  { std::ofstream(notALink) << "x"; }
  // The length is passed because the bytes include zeros; without it the string would end after
  // the first byte.
  const std::string truncated = dir / "truncated.bin";
  { std::ofstream(truncated, std::ios::binary) << std::string("\x0E\x00\x00", 3); }
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "kup-sim: unknown argument --bogus\nTry 'kup-sim --help'.\n"},
      {{"--fault", "nak-at=zero"}, "kup-sim: --fault nak-at=zero: nak-at=K wants a record number from 1\n"},
      {{"--expect-image", dir / "missing.bin"},
       "kup-sim: --expect-image " + (dir / "missing.bin") + ": cannot be read: No such file or directory\n"},
      {{"--expect-image", truncated},
       "kup-sim: --expect-image " + truncated + ": the table ends without its terminator\n"},
      {{"--link", notALink}, "kup-sim: --link " + notALink + ": File exists\n"},
      {{"--device", dir / "no-such-tty"}, "kup-sim: " + (dir / "no-such-tty") + ": No such file or directory\n"},
      {{"--device", notALink}, "kup-sim: " + notALink + ": Inappropriate ioctl for device\n"},
      // Found before the line opens, not after a whole run.
      {{"--expect-image", dir / "."}, "kup-sim: --expect-image " + (dir / ".") + ": cannot be read: Is a directory\n"},
      {{"--expect-image", "/dev/zero"},
       "kup-sim: --expect-image /dev/zero: larger than any image table can be (480259 bytes, a block record for "
       "every block of the flash)\n"},
      {{"--dump", dir / "."}, "kup-sim: --dump " + (dir / ".") + ": Is a directory\n"},
      {{"--dump", dir / "nowhere/flash.bin"},
       "kup-sim: --dump " + (dir / "nowhere/flash.bin") + ": No such file or directory\n"},
  };
  for (const auto& [args, says] : cases) {
    SCOPED_TRACE(args.front());
    SimProcess sim(args);
    EXPECT_EQ(sim.Port(), "") << "no port when it cannot serve";
    EXPECT_EQ(sim.Wait(), 2);
    // Only the start is compared, so text after the message does not fail the case.
    EXPECT_THAT(sim.Stderr(), StartsWith(says));
  }
}

// --device on the console or a login's terminal would take its settings and read a login's
// input as the host's. A pty made kup-sim's controlling terminal stands in for one: refused
// before the open (status 2), no port printed, nothing written to it.
TEST(SimCommandLine, TheProgramsOwnTerminalIsNeverALine) {
  if (access("/usr/bin/setsid", X_OK) != 0) GTEST_SKIP() << "no setsid to give kup-sim a terminal";
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string line = ptsname(master);
  const kup::test::Ran sim = kup::test::RunToEnd(
      "/bin/sh", {"-c", "exec /usr/bin/setsid --ctty \"$0\" --device \"$1\" <\"$1\"", KUP_SIM_PATH, line}, {},
      std::chrono::seconds(20));
  EXPECT_EQ(sim.code, 2) << sim.err;
  EXPECT_EQ(sim.out, "");
  EXPECT_EQ(sim.err, "kup-sim: " + line + " is this program's own terminal, never a line\n");
  char byte = 0;
  EXPECT_EQ(read(master, &byte, 1), -1) << "kup-sim wrote to its own terminal";
  close(master);
}

// Runs the sim once with a dump file that exists and once with one that does not, and stops it
// before any host has connected. Neither run may change what is on the disk.
TEST(SimCommandLine, TryingTheDumpLeavesNoTrace) {
  TempDir dir("kup-sim-test-");
  const std::string existing = dir / "old.bin";
  { std::ofstream(existing) << "old"; }
  for (const std::string& dump : {existing, dir / "new.bin"}) {
    SCOPED_TRACE(dump);
    SimProcess sim({"--dump", dump});
    // A port shows that the sim accepted the dump path and went on to serve; without this check a
    // refusal would also leave the files alone and pass.
    ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
    sim.Signal(SIGTERM);
    EXPECT_TRUE(sim.Wait());
  }
  // Read only after both sims have ended, so a change made at exit would show too.
  std::ifstream in(existing);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "old") << "tried, not truncated";
  EXPECT_FALSE(std::filesystem::exists(dir / "new.bin")) << "made only to try, and removed";
}

}  // namespace
}  // namespace kup::sim::test
