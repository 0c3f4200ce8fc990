// kup-flash against kup-sim over a real pseudo-terminal: what an operator or a script sees.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <thread>

#include "ProjectVersion.h"
#include "ShippedImage.h"
#include "Spawn.h"

namespace kup::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> WholeLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// One kup-sim on its pty and one kup-flash aimed at it as COM1.
struct Session {
  Session(std::vector<std::string> simArgs, std::vector<std::string> flashArgs, int signalAfterMs = 0) {
    simArgs.insert(simArgs.begin(), {"--power-delay", "50"});
    Spawn sim(KUP_SIM, simArgs);
    port = sim.ReadLine();
    Spawn flash(KUP_FLASH, flashArgs, {{"KUP_COM1", port}});
    if (signalAfterMs > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(signalAfterMs));
      flash.Signal(SIGINT);
    }
    code = flash.Wait(std::chrono::seconds(120));
    out = flash.out;
    err = flash.err;
    // The simulator ends once the host closed the port; its verdict is not looked at here.
    sim.Wait(std::chrono::seconds(5));
  }
  std::string port;
  int code = -1;
  std::string out, err;
};

const std::vector<std::string> Success = SuccessfulLog();

TEST(KupFlash, ACompleteUpdateLeavesTheDeviceWithTheImage) {
  const std::string image = KUP_IMAGE;
  Spawn sim(KUP_SIM, {"--power-delay", "50", "--expect-image", image});
  const std::string port = sim.ReadLine();
  ASSERT_FALSE(port.empty());
  const Ran flash = RunToEnd(KUP_FLASH, {}, {{"KUP_COM1", port}});
  EXPECT_EQ(flash.code, 0) << flash.err;
  EXPECT_EQ(WholeLines(flash.out), Success);
  // Without a terminal the progress is a line every 10 %, ending at all records.
  const std::string blocks = std::to_string(ShippedImage().blocks);
  EXPECT_THAT(flash.err, HasSubstr("kup-flash: 100 % (" + blocks + "/" + blocks + " records)"));
  EXPECT_EQ(Count(flash.err, "kup-flash: "), 10);
  EXPECT_EQ(sim.Wait(std::chrono::seconds(10)), 0) << sim.err;
  EXPECT_THAT(sim.err, HasSubstr("verdict: good"));
}

TEST(KupFlash, ClearInternalErasesAllSevenChips) {
  Spawn sim(KUP_SIM, {"--power-delay", "50", "--expect-image", KUP_IMAGE});
  const std::string port = sim.ReadLine();
  const Ran flash = RunToEnd(KUP_FLASH, {"--clear-internal", "--quiet"}, {{"KUP_COM1", port}});
  EXPECT_EQ(flash.code, 0) << flash.err;
  const auto lines = WholeLines(flash.out);
  EXPECT_EQ(lines, SuccessfulLog(true));
  ASSERT_EQ(lines.size(), 12u) << "every one of the seven chips";
  EXPECT_EQ(flash.err, "");  // --quiet: no progress
  EXPECT_EQ(sim.Wait(std::chrono::seconds(10)), 0) << sim.err;
}

struct FaultCase {
  std::string fault;
  std::vector<std::string> extra;  // kup-flash options
  int code;
  const char* message;  // on standard error; "" for none
  std::size_t logLines;
};

class KupFlashFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(KupFlashFault, EndsWithTheExitStatusAndMessageOfTheFault) {
  const FaultCase& c = GetParam();
  std::vector<std::string> flashArgs = {"--quiet"};
  flashArgs.insert(flashArgs.end(), c.extra.begin(), c.extra.end());
  Session s({"--fault", c.fault}, flashArgs);
  EXPECT_EQ(s.code, c.code) << s.err;
  if (*c.message) {
    EXPECT_THAT(s.err, HasSubstr(std::string(c.message) + "\n"));
  } else {
    EXPECT_THAT(s.err, Not(HasSubstr("Hardware")));
  }
  EXPECT_EQ(WholeLines(s.out).size(), c.logLines) << s.out;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, KupFlashFault,
    ::testing::Values(
        FaultCase{"garbage=7", {}, 0, "", Success.size()},
        FaultCase{"garbage=8", {}, 1, "Hardware antwortet falsch !.", 1},
        FaultCase{"wrong-id", {}, 1, "Hardware antwortet falsch !.", 1},
        // 100 s of ticks at 2 ms a tick.
        FaultCase{"silent", {"--tick-ms", "2"}, 1, "Hardware antwortet nicht !.", 1},
        FaultCase{"nak-at=1", {}, 1, "Hardware antwortet falsch !.", 2},
        // At the last erase record, a data record and the end record.
        FaultCase{"nak-at=" + std::to_string(ShippedImage().FirstDataRecord() - 1),
                  {},
                  1,
                  "Hardware antwortet falsch !.",
                  Success.size() - 2},
        FaultCase{"nak-at=46", {}, 1, "Hardware antwortet falsch !.", Success.size() - 1},
        FaultCase{"nak-at=" + std::to_string(ShippedImage().EndRecord()),
                  {},
                  1,
                  "Hardware antwortet falsch !.",
                  Success.size() - 1},
        // Time scaled by ten: a 2000 ms erase time-out is 200 ms and a 1000 ms record time-out
        // 100 ms, each ending up to one tick (20 ms) early. The delays keep 40 ms or more from
        // either end, so a loaded machine does not move a case across its bound; an erase
        // answered after 120 ms, later than any record time-out, still counts.
        FaultCase{"delay-at=2:120", {"--tick-ms", "20"}, 0, "", Success.size()},
        FaultCase{"delay-at=2:280", {"--tick-ms", "20"}, 1, "Hardware antwortet nicht !.", 4},
        FaultCase{"delay-at=10:40", {"--tick-ms", "20"}, 0, "", Success.size()},
        FaultCase{"delay-at=10:160", {"--tick-ms", "20"}, 1, "Hardware antwortet nicht !.", Success.size() - 1}));

TEST(KupFlash, AHangUpMidRunEndsWithOneReportNotOnePerPoll) {
  Session s({"--fault", "hangup-at=20"}, {"--quiet"});
  EXPECT_EQ(s.code, 1);
  EXPECT_THAT(s.err, HasSubstr("Hardware antwortet nicht !.\n"));
  const int reports = Count(s.err, "Fehler: ");
  EXPECT_GE(reports, 1) << s.err;
  EXPECT_LE(reports, 3) << s.err;  // the failed read and the close, not one a poll
}

TEST(KupFlash, CtrlCDuringThePowerUpWaitCancelsSilently) {
  Session s({"--fault", "silent"}, {"--quiet"}, 500);
  EXPECT_EQ(s.code, 130);
  EXPECT_EQ(WholeLines(s.out), std::vector<std::string>{"Connect Korvald to AC !"});
  EXPECT_THAT(s.err, Not(HasSubstr("Hardware")));
  // The port was closed by the clean-up: it opens again at once.
  Spawn sim(KUP_SIM, {"--power-delay", "50"});
}

TEST(KupFlash, APortThatCannotBeOpenedSendsNothingAndNamesPortAndDevice) {
  const Ran flash = RunToEnd(KUP_FLASH, {"--quiet"}, {{"KUP_COM1", "/nonexistent/ttyKUP"}});
  EXPECT_EQ(flash.code, 3);
  EXPECT_EQ(flash.out, "");
  EXPECT_EQ(flash.err, "Fehler: COM1 (/nonexistent/ttyKUP): No such file or directory\n");
}

TEST(KupFlash, ARegularFileIsNotAPort) {
  const Ran flash = RunToEnd(KUP_FLASH, {"--quiet", "--port", KUP_IMAGE});
  EXPECT_EQ(flash.code, 3);
  EXPECT_EQ(flash.err, std::string("Fehler: ") + KUP_IMAGE + ": Inappropriate ioctl for device\n");
}

// A COMn that nothing named stands for /dev/ttyS(n-1), which the user may not know: said
// once, before the port's error. Only with a device that is absent here, which the run
// then fails to open without touching any serial port.
TEST(KupFlash, AComNobodyNamedSaysWhichDeviceItStandsFor) {
  if (access("/dev/ttyS8", F_OK) == 0) GTEST_SKIP() << "/dev/ttyS8 exists here; this test must never open it";
  unsetenv("KUP_COM9");
  for (const auto& env : {std::map<std::string, std::string>{}, {{"KUP_COM9", ""}}}) {
    SCOPED_TRACE(env.empty() ? "KUP_COM9 unset" : "KUP_COM9 empty");
    const Ran flash = RunToEnd(KUP_FLASH, {"--quiet", "--port", "COM9"}, env);
    EXPECT_EQ(flash.code, 3);
    EXPECT_EQ(flash.err,
              "kup-flash: COM9 is /dev/ttyS8 (set KUP_COM9 to use another device)\n"
              "Fehler: COM9 (/dev/ttyS8): No such file or directory\n");
  }
}

TEST(KupFlash, UsageHelpAndVersion) {
  const Ran help = RunToEnd(KUP_FLASH, {"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_THAT(help.out, HasSubstr("Usage: kup-flash"));
  const Ran version = RunToEnd(KUP_FLASH, {"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_THAT(version.out, HasSubstr("kup-flash " KUP_PROJECT_VERSION));
  // A usage error says what, and where the usage is, as GNU tools do: not the whole help.
  const std::pair<std::vector<std::string>, std::string> bad[] = {
      {{"--bogus"}, "unknown argument '--bogus'"},
      {{"--port"}, "--port needs a value"},
      {{"-p"}, "--port needs a value"},
      {{"--port", "COM0"}, "--port takes COM1 to COM256 or a device path, not 'COM0'"},
      {{"-p", "LPT1"}, "--port takes COM1 to COM256 or a device path, not 'LPT1'"},
      {{"--tick-ms", "x"}, "--tick-ms takes 1 to 10000, not 'x'"},
      {{"-p", "/dev/null", "--port", "/dev/null"}, "--port /dev/null is given more than once"},
  };
  for (const auto& [args, says] : bad) {
    SCOPED_TRACE(args.front());
    const Ran run = RunToEnd(KUP_FLASH, args);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "kup-flash: " + says + "\nTry 'kup-flash --help'.\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST(KupFlash, SimulateShowsTheWholeJobWithoutADevice) {
  const Ran flash = RunToEnd(KUP_FLASH, {"--simulate", "--quiet"});
  EXPECT_EQ(flash.code, 0) << flash.err;
  EXPECT_EQ(WholeLines(flash.out), Success);
  EXPECT_THAT(flash.err, HasSubstr("verdict: good"));
  EXPECT_THAT(flash.err, HasSubstr("kup-flash: simulated device: updated correctly"));
}

// Every name a port can have, past COM9 too: a USB adapter is often COM10 or higher.
TEST(KupFlash, ListPortsNamesTheDeviceBehindACom) {
  for (const char* com : {"COM4", "COM12", "COM256"}) {
    SCOPED_TRACE(com);
    Spawn sim(KUP_SIM, {"--fault", "silent"});
    const std::string port = sim.ReadLine();
    const Ran list = RunToEnd(KUP_FLASH, {"--list-ports"}, {{std::string("KUP_") + com, port}});
    EXPECT_EQ(list.code, 0);
    EXPECT_THAT(list.out, ::testing::ContainsRegex(std::string(com) + " .*" + port));
  }
}

}  // namespace
}  // namespace kup::test
