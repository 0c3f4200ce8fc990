// What kup-flash does with a port it must not use: one another updater holds, a path that is
// no terminal, a device the user may not open. It must refuse with the system's text and
// send nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "FileContents.h"
#include "Spawn.h"
#include "TempDir.h"

namespace kup::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

struct BusyCase {
  const char* name;
  std::vector<std::string> simArgs;
  const char* holderLine;  // the first updater's log line after which the second one tries
};

void PrintTo(const BusyCase& c, std::ostream* out) { *out << c.name; }

class SecondUpdater : public ::testing::TestWithParam<BusyCase> {};

TEST_P(SecondUpdater, FindsThePortBusyAndSendsNothing) {
  const BusyCase& c = GetParam();
  std::vector<std::string> simArgs = {"--expect-image", KUP_IMAGE};
  simArgs.insert(simArgs.end(), c.simArgs.begin(), c.simArgs.end());
  Spawn sim(KUP_SIM, simArgs);
  const std::string port = sim.ReadLine();
  ASSERT_FALSE(port.empty());

  Spawn first(KUP_FLASH, {"--quiet"}, {{"KUP_COM1", port}});
  std::string line;
  do {
    line = first.ReadLine(std::chrono::seconds(20));
    ASSERT_FALSE(line.empty()) << "the first updater never logged '" << c.holderLine << "'";
  } while (line != c.holderLine);

  const Ran second = RunToEnd(KUP_FLASH, {"--quiet"}, {{"KUP_COM1", port}});
  EXPECT_EQ(second.code, 3);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "Fehler: COM1 (" + port + "): Device or resource busy\n");

  // Had the second sent anything, the loader would have seen it before the identification
  // byte or inside a record, and the first update would not have come through whole.
  EXPECT_EQ(first.Wait(std::chrono::seconds(60)), 0) << first.err;
  EXPECT_EQ(sim.Wait(std::chrono::seconds(10)), 0) << sim.err;
  EXPECT_THAT(sim.err, HasSubstr("verdict: good"));
  EXPECT_THAT(sim.err, Not(HasSubstr("ignored")));
  EXPECT_THAT(sim.err, Not(HasSubstr("refused")));
}

INSTANTIATE_TEST_SUITE_P(
    WhileTheFirstHoldsIt, SecondUpdater,
    ::testing::Values(
        // The device powers up 1.5 s after the first updater opened the port.
        BusyCase{"PowerUpWait", {"--power-delay", "1500"}, "Connect Korvald to AC !"},
        // The first block record's answer comes 600 ms late, inside its time-out.
        BusyCase{"RecordAnswerWait", {"--power-delay", "50", "--fault", "delay-at=5:600"}, "Update is running !!"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(PortSafety, APathThatIsNoTerminalIsRefusedAndLeftAlone) {
  TempDir dir("kup-port-safety-");
  const std::string file = dir / "firmware.bin";
  fs::copy_file(KUP_IMAGE, file);
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir / "folder";
  fs::create_directory(folder);
  const auto fileTime = fs::last_write_time(file);

  for (const std::string& path : {file, fifo, folder, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    const Ran flash = RunToEnd(KUP_FLASH, {"--quiet"}, {{"KUP_COM1", path}});
    EXPECT_EQ(flash.code, 3);
    EXPECT_EQ(flash.out, "");
    EXPECT_EQ(flash.err, "Fehler: COM1 (" + path + "): Inappropriate ioctl for device\n");
  }
  EXPECT_EQ(ReadAll(file), ReadAll(KUP_IMAGE));
  EXPECT_EQ(fs::last_write_time(file), fileTime);
  // Nothing was written into the pipe either.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  char byte = 0;
  EXPECT_LE(read(reader, &byte, 1), 0);
  close(reader);
}

TEST(PortSafety, ADeviceTheUserMayNotOpenNamesTheDialoutGroup) {
  // Root passes every permission check: then the updater runs as nobody, without groups.
  std::string program = KUP_FLASH;
  std::vector<std::string> args = {"--quiet"};
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "running as root and no setpriv to drop it";
    const Ran probe =
        RunToEnd("/usr/bin/setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", KUP_FLASH, "--version"});
    if (probe.code != 0) GTEST_SKIP() << "kup-flash cannot run as nobody here: " << probe.err;
    args.insert(args.begin(), {"--reuid=nobody", "--regid=nogroup", "--clear-groups", KUP_FLASH});
    program = "/usr/bin/setpriv";
  }
  Spawn sim(KUP_SIM, {"--fault", "silent"});
  const std::string port = sim.ReadLine();
  ASSERT_FALSE(port.empty());
  ASSERT_EQ(chmod(port.c_str(), 0), 0);

  const Ran flash = RunToEnd(program, args, {{"KUP_COM1", port}});
  EXPECT_EQ(flash.code, 3);
  EXPECT_EQ(flash.out, "");
  EXPECT_THAT(flash.err, HasSubstr("Fehler: COM1 (" + port + "): Permission denied\n"));
  EXPECT_THAT(flash.err, HasSubstr("add your user to the 'dialout' group"));
  EXPECT_THAT(flash.err, HasSubstr(port));
}

// A login on a serial line runs kup-flash with that line as its port: the update would hold
// break on the login's own terminal and write records into it. A pty stands in for the line,
// made kup-flash's controlling terminal as a login's is; it must be refused before the open,
// naming it and how to choose another port, and must receive nothing.
TEST(PortSafety, TheProgramsOwnTerminalIsNeverAPort) {
  if (access("/usr/bin/setsid", X_OK) != 0) GTEST_SKIP() << "no setsid to give kup-flash a terminal";
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string line = ptsname(master);
  // The shell makes the pty the standard input, setsid --ctty makes it the controlling terminal.
  const Ran flash =
      RunToEnd("/bin/sh", {"-c", "exec /usr/bin/setsid --ctty \"$0\" --quiet --port \"$1\" <\"$1\"", KUP_FLASH, line},
               {}, std::chrono::seconds(20));
  EXPECT_EQ(flash.code, 3) << flash.err;
  EXPECT_EQ(flash.out, "");
  EXPECT_EQ(flash.err, "Fehler: " + line + ": " + line +
                           " is this program's own terminal, never a port: choose another one (kup-flash --port, "
                           "KUP_COMn, or the port map: kup-flash --map-port COMn DEVICE)\n");
  char byte = 0;
  EXPECT_EQ(read(master, &byte, 1), -1) << "kup-flash wrote to its own terminal";
  close(master);
}

}  // namespace
}  // namespace kup::test
