// A station's parts that need no process: what the operator sees, and the one exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "Captured.h"
#include "line/Line.h"
#include "line/OutcomeTable.h"
#include "Options.h"
#include "line/StationDisplay.h"

namespace kup::flash {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The lines without the time of day that leads each; every line must have one.
std::string WithoutTimes(const std::string& text) {
  static const std::regex time("^[0-2][0-9]:[0-5][0-9]:[0-6][0-9] ");
  std::string rest;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = text.substr(from, end - from);
    EXPECT_TRUE(std::regex_search(line, time)) << line;
    rest += std::regex_replace(line, time, "") + "\n";
  }
  return rest + text.substr(from);
}

PortOutcome RunOf(int run, int exitCode, const std::string& message = {}) {
  PortOutcome outcome;
  outcome.port = "COM1";
  outcome.run = run;
  outcome.exitCode = exitCode;
  outcome.message = message;
  outcome.seconds = 12.25;
  return outcome;
}

// Without a terminal: a line per event, a wait that starts again is no news, the percentages
// are none, and a port left waiting says so again only after minutes.
TEST(StationDisplay, ALinePerEventAndStillWaitingOnlyEveryFewMinutes) {
  Captured out;
  StationDisplay display(out.File(), false, {"COM1", "/dev/ttyUSB0"});
  const auto t0 = StationDisplay::Clock::time_point{} + std::chrono::hours(1);
  display.Waiting(0, 1, t0);
  display.Waiting(0, 1, t0 + std::chrono::seconds(100));
  display.Detected(0);
  for (int done = 1; done <= 50; ++done) display.Progress(0, done, 50);
  display.Finished(0, RunOf(1, Updated));
  display.Waiting(1, 1, t0);
  display.Tick(t0 + StationDisplay::StillWaitingEvery - std::chrono::seconds(1));
  display.Finished(1, RunOf(1, DeviceFailed, "Hardware antwortet falsch !."));
  display.Waiting(1, 2, t0);
  display.Tick(t0 + StationDisplay::StillWaitingEvery);
  display.Tick(t0 + StationDisplay::StillWaitingEvery + std::chrono::seconds(1));
  display.Stopped(0, "cancelled");
  EXPECT_EQ(WithoutTimes(out.Text()),
            "COM1:         run 1: waiting for a device\n"
            "COM1:         run 1: device detected, updating\n"
            "COM1:         run 1: updated (12.2 s); 1 good, 0 failed\n"
            "/dev/ttyUSB0: run 1: waiting for a device\n"
            "/dev/ttyUSB0: run 1: device failed (12.2 s): Hardware antwortet falsch !.; 0 good, 1 failed\n"
            "/dev/ttyUSB0: run 2: waiting for a device\n"
            "/dev/ttyUSB0: run 2: still waiting for a device (5 min)\n"
            "COM1:         stopped: cancelled\n");
  EXPECT_EQ(display.Total(), "total: 1 good, 1 failed");
}

// On a terminal: a line per port that says its state, its last result (what failed, until
// the next device) and its counts, and a total below, redrawn in place.
TEST(StationDisplay, OnATerminalALinePerPortAndATotal) {
  Captured out;
  StationDisplay display(out.File(), true, {"COM1", "COM2"});
  display.Waiting(0, 1);
  display.Detected(0);
  display.Progress(0, 1, 4);
  EXPECT_EQ(display.StateText(0), "updating 25 % | 0 good, 0 failed");
  EXPECT_EQ(display.StateText(1), "starting | 0 good, 0 failed");
  display.Finished(0, RunOf(1, DeviceFailed, "Hardware antwortet nicht !."));
  display.Waiting(0, 2);
  EXPECT_THAT(display.StateText(0), ::testing::StartsWith("waiting for a device | last: device failed "));
  EXPECT_THAT(display.StateText(0), ::testing::EndsWith(": Hardware antwortet nicht !. | 0 good, 1 failed"));
  const std::string text = out.Text();
  // Each drawing moves up over the two port lines and the total before it draws them again.
  EXPECT_EQ(Count(text, "\x1b[3A"), Count(text, "total: ") - 1);
  EXPECT_THAT(text, HasSubstr("\r\x1b[KCOM2: starting | 0 good, 0 failed\n\r\x1b[Ktotal: 0 good, 1 failed\n"));
  EXPECT_THAT(text, Not(HasSubstr("run 1:")));
}

TEST(StationExitCode, TheCancelsCutBeforeAFailureBeforeSuccess) {
  struct Case {
    std::vector<PortOutcome> runs;
    int code;
  };
  const Case cases[] = {
      {{}, Updated},
      {{RunOf(1, Updated), RunOf(2, Updated)}, Updated},
      {{RunOf(1, Updated), RunOf(2, DeviceFailed), RunOf(3, Updated)}, DeviceFailed},
      {{RunOf(1, PortFailed)}, DeviceFailed},
      {{RunOf(1, DeviceFailed), RunOf(2, Cancelled)}, Cancelled},
  };
  for (const Case& c : cases) EXPECT_EQ(StationExitCode(c.runs), c.code) << c.runs.size();
}

TEST(GangTable, AStationsRunsAreNumberedOnTheirPort) {
  std::vector<PortOutcome> runs = {RunOf(1, Updated), RunOf(2, DeviceFailed, "Hardware antwortet falsch !."),
                                   RunOf(10, Updated)};
  const std::string table = OutcomeTable(runs);
  EXPECT_THAT(table, ::testing::StartsWith("port  run  device  result"));
  EXPECT_THAT(table, HasSubstr("\nCOM1    2  -       device failed"));
  EXPECT_THAT(table, HasSubstr("\nCOM1   10  -       updated"));
  runs = {RunOf(0, Updated)};
  EXPECT_THAT(OutcomeTable(runs), Not(HasSubstr("run")));
}

TEST(Options, AStationIsAGangWhateverItsPortsAndEachMemberKnowsIt) {
  Options options;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--station", "--port", "COM2"}, options, error)) << error;
  EXPECT_TRUE(options.station);
  EXPECT_TRUE(IsLine(options));
  EXPECT_THAT(MemberArguments(options, "COM2"), ::testing::Contains("--station"));
  EXPECT_THAT(UsageText, HasSubstr("--station"));
}

}  // namespace
}  // namespace kup::flash
