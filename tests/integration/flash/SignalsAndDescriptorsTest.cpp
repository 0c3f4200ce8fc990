// kup-flash started or ended in the ways a shell, a pipeline or a supervisor can: without
// standard descriptors, with a reader that goes away, hung up, killed outright. Whatever
// happens, nothing of ours may land on the line, the port must be free afterwards, and a
// simulator must not outlive us.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "ProcessWatch.h"
#include "Spawn.h"
#include "TempDir.h"

namespace kup::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Bounds that only catch a hang.
constexpr auto SignalHang = 60s;

// The device's side after an update: the verdict and what it saw besides records.
void ExpectCleanVerdict(Spawn& sim) {
  EXPECT_EQ(sim.Wait(SignalHang), 0) << sim.err;
  EXPECT_THAT(sim.err, HasSubstr("verdict: good"));
  EXPECT_THAT(sim.err, Not(HasSubstr("ignored")));
  EXPECT_THAT(sim.err, Not(HasSubstr("refused")));
}

// A standard stream kup-flash starts without, or whose reader goes away during the run.
struct StreamCase {
  const char* name;
  std::set<int> closed;  // descriptors closed at the start
  int readerGone;        // 1 or 2: our end of that pipe goes away; 0: none
  bool afterFirstLine;   // the reader goes after the first line (else at once)
  std::vector<std::string> flashArgs;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class KupFlashStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(KupFlashStreams, TheUpdateRunsToItsEndAndSendsNothingOfItsOwnToTheDevice) {
  const StreamCase& c = GetParam();
  Spawn sim(KUP_SIM, {"--power-delay", "50", "--expect-image", KUP_IMAGE});
  const std::string port = sim.ReadLine();
  ASSERT_FALSE(port.empty());
  Spawn flash(KUP_FLASH, c.flashArgs, {{"KUP_COM1", port}}, c.closed);
  if (c.afterFirstLine) {
    ASSERT_EQ(flash.ReadLine(SignalHang, c.readerGone), "Connect Korvald to AC !");
  }
  if (c.readerGone != 0) flash.CloseReader(c.readerGone);
  EXPECT_EQ(flash.Wait(SignalHang), 0);
  ExpectCleanVerdict(sim);
}

INSTANTIATE_TEST_SUITE_P(StandardStreams, KupFlashStreams,
                         ::testing::Values(
                             // Started without: the log went to standard output, so the port would be descriptor 1.
                             StreamCase{"StartedWithoutOutputAndError", {1, 2}, 0, false, {"--quiet"}},
                             // The progress goes to standard error: the port would be descriptor 2.
                             StreamCase{"StartedWithoutError", {2}, 0, false, {}},
                             StreamCase{"StartedWithoutOutput", {1}, 0, false, {"--quiet"}},
                             // `kup-flash | head -1`
                             StreamCase{"OutputReaderGoneAfterTheFirstLine", {}, 1, true, {"--quiet"}},
                             // the progress lines' reader is gone before the first of them
                             StreamCase{"ErrorReaderGoneAtOnce", {}, 2, false, {}}),
                         [](const auto& c) { return std::string(c.param.name); });

struct HangUpCase {
  const char* name;
  std::vector<std::string> simArgs;
  const char* lastLine;  // the log line after which the terminal goes
  std::size_t lines;
};

void PrintTo(const HangUpCase& c, std::ostream* out) { *out << c.name; }

class KupFlashTerminalHangsUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(KupFlashTerminalHangsUp, TheRunIsCancelledWithItsCleanUp) {
  const HangUpCase& c = GetParam();
  // A second run keeps the pty there after the host's close.
  std::vector<std::string> simArgs = {"--power-delay", "50", "--runs", "2"};
  simArgs.insert(simArgs.end(), c.simArgs.begin(), c.simArgs.end());
  Spawn sim(KUP_SIM, simArgs);
  const std::string port = sim.ReadLine();
  ASSERT_FALSE(port.empty());
  Spawn flash(KUP_FLASH, {"--quiet"}, {{"KUP_COM1", port}});
  std::string line;
  std::size_t lines = 0;
  do {
    line = flash.ReadLine(SignalHang);
    ASSERT_FALSE(line.empty()) << "never logged '" << c.lastLine << "'";
    ++lines;
  } while (line != c.lastLine);
  flash.Signal(SIGHUP);
  EXPECT_EQ(flash.Wait(SignalHang), 130) << flash.err;
  EXPECT_EQ(flash.out, "") << "logged on after the hang-up";
  EXPECT_EQ(lines, c.lines);
  EXPECT_THAT(flash.err, Not(HasSubstr("Hardware")));
  // The clean-up closed the port, with its lock and exclusive mode.
  EXPECT_EQ(PortIsFree(port), "");
}

INSTANTIATE_TEST_SUITE_P(
    MidRun, KupFlashTerminalHangsUp,
    ::testing::Values(HangUpCase{"PowerUpWait", {"--fault", "silent"}, "Connect Korvald to AC !", 1},
                      HangUpCase{"RecordAnswerWait", {"--fault", "delay-at=5:5000"}, "Update is running !!", 7}),
    [](const auto& c) { return std::string(c.param.name); });

struct KillCase {
  const char* name;
  int signalNumber;
  int code;
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class KupFlashSimulateEnded : public ::testing::TestWithParam<KillCase> {};

TEST_P(KupFlashSimulateEnded, TakesTheSimulatorAndLeavesNoFilesBehind) {
  const KillCase& c = GetParam();
  const TempDir tmp("kup-flash-tmp-");
  Spawn flash(KUP_FLASH, {"--simulate", "--quiet"}, {{"TMPDIR", tmp.Path().string()}});

  // As soon as the simulator runs, before it has seen the port opened or the device powered.
  pid_t sim = -1;
  for (const auto end = Clock::now() + SignalHang; sim < 0 && Clock::now() < end; std::this_thread::sleep_for(1ms)) {
    for (const auto& [pid, name] : Children(flash.Pid())) {
      if (name == "kup-sim") sim = pid;
    }
  }
  ASSERT_GT(sim, 0) << "kup-flash never started kup-sim";
  flash.Signal(c.signalNumber);
  EXPECT_EQ(flash.Wait(SignalHang), c.code);

  const auto end = Clock::now() + 10s;
  while (Alive(sim) && Clock::now() < end) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(Alive(sim)) << "kup-sim outlived kup-flash";
  if (Alive(sim)) kill(sim, SIGKILL);

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(tmp.Path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, KupFlashSimulateEnded,
                         ::testing::Values(KillCase{"Kill", SIGKILL, 128 + SIGKILL}, KillCase{"HangUp", SIGHUP, 130}),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace kup::test
