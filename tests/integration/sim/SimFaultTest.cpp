// Each fault kup-sim can play, seen by a host that keeps the updater's reply rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/integration/sim/HostDialogue.h"
#include "tests/integration/sim/HostPort.h"
#include "tests/integration/sim/SimProcess.h"
#include "tests/support/ShippedImage.h"
#include "update/FirmwareImage.h"
#include "update/LoaderRecords.h"

namespace kup::sim::test {
namespace {

using ::testing::HasSubstr;

struct FaultCase {
  const char* name;
  std::vector<std::string> faults;
  Outcome outcome;   // what the host sees
  std::string step;  // where
  int acknowledged;  // records answered 0x59 before
  int status;        // the sim's exit status
  std::string says;  // a line of the sim's standard error
};

// Records of the shipped image: 1 security, then an erase record per chip, the data records
// from FirstData on, and the end record, EndAt.
const int FirstData = kup::test::ShippedImage().FirstDataRecord();
const int EndAt = kup::test::ShippedImage().EndRecord();
const std::string FirstDataText = std::to_string(FirstData);
const std::string EndAtText = std::to_string(EndAt);

const FaultCase FaultCases[] = {
    {"silent", {"silent"}, Outcome::NoAnswer, "power-up", 0, 1, "kup-sim: run 1: the device stayed silent\n"},
    {"seven bytes before 0x20 are taken", {"garbage=7"}, Outcome::Done, "end", EndAt, 0, "kup-sim: verdict: good\n"},
    {"eight are not", {"garbage=8"}, Outcome::WrongAnswer, "power-up", 0, 1, "no end record"},
    {"wrong identification byte", {"wrong-id"}, Outcome::WrongAnswer, "identification", 0, 1, "no end record"},
    {"NAK to the security record",
     {"nak-at=1"},
     Outcome::WrongAnswer,
     "record 1",
     0,
     1,
     "kup-sim: record 1 refused: refused on purpose (fault nak-at=1)\n"},
    {"NAK to the first data record",
     {"nak-at=" + FirstDataText},
     Outcome::WrongAnswer,
     "record " + FirstDataText,
     FirstData - 1,
     1,
     "kup-sim: record " + FirstDataText + " refused: refused on purpose (fault nak-at=" + FirstDataText + ")\n"},
    {"NAK to the end record",
     {"nak-at=" + EndAtText},
     Outcome::WrongAnswer,
     "record " + EndAtText,
     EndAt - 1,
     1,
     "kup-sim: verdict: bad: the end record was not received; 1 NAK(s) sent\n"},
    {"answer later than the time-out", {"delay-at=5:1500"}, Outcome::NoAnswer, "record 5", 4, 1, "no end record"},
    {"answer late but in time", {"delay-at=5:300"}, Outcome::Done, "end", EndAt, 0, "kup-sim: verdict: good\n"},
    {"line gone",
     {"hangup-at=3"},
     Outcome::LineGone,
     "record 3",
     2,
     1,
     "kup-sim: record 3: the line goes away (fault hangup-at)\n"},
    {"erase slower than its time-out", {"slow-erase=2500"}, Outcome::NoAnswer, "record 2", 1, 1, "no end record"},
    {"erase slow but in time", {"slow-erase=300"}, Outcome::Done, "end", EndAt, 0, "kup-sim: verdict: good\n"},
    {"faults combine",
     {"garbage=3", "nak-at=4"},
     Outcome::WrongAnswer,
     "record 4",
     3,
     1,
     "kup-sim: record 4 refused: refused on purpose (fault nak-at=4)\n"},
};

class SimFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SimFault, IsSeenByTheHostAsTheFaultSays) {
  const FaultCase& c = GetParam();
  std::vector<std::string> args{"--power-delay", "0"};
  for (const auto& fault : c.faults) args.insert(args.end(), {"--fault", fault});
  SimProcess sim(args);
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  DialogueTimes times;
  times.powerUp = milliseconds(1500);  // the updater waits 100 s; a silent device is silent sooner
  {
    HostPort host(sim.Port());
    const DialogueResult result = RunUpdate(host, update::FirmwareImage(), times);
    EXPECT_EQ(result.outcome, c.outcome) << OutcomeName(result.outcome) << " at " << result.step << "\n"
                                         << sim.Stderr();
    EXPECT_EQ(result.step, c.step);
    EXPECT_EQ(result.acknowledged, c.acknowledged);
  }
  // The host closed the port: that ends the run and the session, or the line went first.
  EXPECT_EQ(sim.Wait(), c.status);
  const std::string err = sim.Stderr();
  EXPECT_THAT(err, HasSubstr(c.says));
  EXPECT_THAT(err, HasSubstr(c.status == 0 ? "kup-sim: verdict: good\n" : "kup-sim: verdict: bad: "));
}

INSTANTIATE_TEST_SUITE_P(Faults, SimFault, ::testing::ValuesIn(FaultCases), [](const auto& testInfo) {
  std::string name;
  for (const char* p = testInfo.param.name; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

TEST(SimFaultLine, AfterAHangupTheSimEndsWithoutTheHostsClose) {
  SimProcess sim({"--power-delay", "0", "--fault", "hangup-at=1"});
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  HostPort host(sim.Port());
  ASSERT_EQ(Detect(host).outcome, Outcome::Done) << sim.Stderr();
  host.Write(update::SecurityRecord());
  EXPECT_EQ(WaitReply(host, 0x59, milliseconds(1000), 1), Outcome::LineGone);
  // The host still holds its end open; the sim is gone all the same.
  EXPECT_EQ(sim.Wait(), 1);
  EXPECT_THAT(sim.Stderr(), HasSubstr("kup-sim: run 1: 0 records accepted"));
}

TEST(SimFaultLine, ADeafDeviceStopsReadingYetKeepsSending59) {
  SimProcess sim({"--power-delay", "0", "--fault", "deaf-at=2"});
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  {
    HostPort host(sim.Port());
    ASSERT_EQ(Detect(host).outcome, Outcome::Done) << sim.Stderr();
    host.Write(update::SecurityRecord());
    ASSERT_EQ(WaitReply(host, 0x59, milliseconds(1000), 1), Outcome::Done) << sim.Stderr();
    // From record 2 on nothing is read: what the host writes backs up until its writes block.
    // A device that reads takes all of it, whether it answers or not.
    std::string records;
    while (records.size() < (4u << 20)) records += update::EraseRecord(1);
    const std::size_t taken = host.WriteSome(records, milliseconds(2000));
    EXPECT_LT(taken, std::size_t(1) << 20) << "the line's buffers, not the device, took them";
    // The 0x59s that came meanwhile, and more after them.
    while (host.Read(milliseconds(0))) {
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(host.Read(milliseconds(2000)), 0x59) << i;
  }
  EXPECT_EQ(sim.Wait(), 1);
  const std::string err = sim.Stderr();
  EXPECT_THAT(err, HasSubstr("kup-sim: record 2: the device stops reading the line (fault deaf-at)\n"));
  EXPECT_THAT(err, HasSubstr("kup-sim: run 1: 1 records accepted (security 1, erase 0, data 0, end 0)"));
  EXPECT_THAT(err, HasSubstr("kup-sim: verdict: bad: the end record was not received\n"));
}

// --fault-runs and --faults-from: the same device misbehaves in the runs named only and is
// sound in the others, so that a failed update can be followed by a good one on the same line.
TEST(SimFaultRuns, TheFaultsEndAfterTheRunsNamedAndTheNextUpdateIsGood) {
  struct Case {
    const char* fault;
    int faultRuns;
    int runs;
    Outcome outcome;   // of each run the fault applies to
    std::string step;  // where it stops there
    int faultsFrom = 1;
  };
  const Case cases[] = {
      {"silent", 1, 2, Outcome::NoAnswer, "power-up"},
      {"garbage=8", 1, 2, Outcome::WrongAnswer, "power-up"},
      {"wrong-id", 1, 2, Outcome::WrongAnswer, "identification"},
      {"nak-at=1", 2, 3, Outcome::WrongAnswer, "record 1"},
      {"delay-at=5:1500", 1, 2, Outcome::NoAnswer, "record 5"},
      {"slow-erase=2500", 1, 2, Outcome::NoAnswer, "record 2"},
      {"nak-at=1", 1, 3, Outcome::WrongAnswer, "record 1", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + ", faults in " + std::to_string(c.faultRuns) + " of " + std::to_string(c.runs) +
                 " runs from run " + std::to_string(c.faultsFrom));
    SimProcess sim({"--power-delay", "200", "--runs", std::to_string(c.runs), "--fault-runs",
                    std::to_string(c.faultRuns), "--faults-from", std::to_string(c.faultsFrom), "--fault", c.fault,
                    "--expect-image", KUP_FIRMWARE_BIN});
    ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
    DialogueTimes times;
    times.powerUp = milliseconds(1500);
    for (int run = 1; run <= c.runs; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      {
        HostPort host(sim.Port());
        // What the device sent after the last run's host stopped reading is still in the pty,
        // as the updater's open would flush it; the power-up comes later.
        while (host.Read(milliseconds(0))) {
        }
        const DialogueResult result = RunUpdate(host, update::FirmwareImage(), times);
        const bool faulty = run >= c.faultsFrom && run < c.faultsFrom + c.faultRuns;
        EXPECT_EQ(result.outcome, faulty ? c.outcome : Outcome::Done) << OutcomeName(result.outcome) << "\n"
                                                                      << sim.Stderr();
        EXPECT_EQ(result.step, faulty ? c.step : "end");
      }
      // A pty shows the host's close only as a state: the next open waits until the sim has
      // seen this one, as the next update of a real operator would.
      const std::string summary = "kup-sim: run " + std::to_string(run) + ": ";
      for (int wait = 0; wait < 500 && sim.Stderr().find(summary) == std::string::npos; ++wait) {
        std::this_thread::sleep_for(milliseconds(10));
      }
      ASSERT_THAT(sim.Stderr(), HasSubstr(summary));
    }
    EXPECT_EQ(sim.Wait(), 0) << "the last run was a whole update of a sound device\n" << sim.Stderr();
    EXPECT_THAT(sim.Stderr(), HasSubstr("kup-sim: verdict: good\n"));
  }
}

TEST(SimFaultLine, GarbageIsNotThePowerUpByteAndComesFirst) {
  SimProcess sim({"--power-delay", "0", "--fault", "garbage=40"});
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  HostPort host(sim.Port());
  for (int i = 0; i < 40; ++i) {
    const auto byte = host.Read(milliseconds(2000));
    ASSERT_TRUE(byte) << i;
    EXPECT_NE(*byte, 0x20) << i;
  }
  EXPECT_EQ(host.Read(milliseconds(2000)), 0x20);
  EXPECT_EQ(host.Read(milliseconds(2000)), 0x51);
}

}  // namespace
}  // namespace kup::sim::test
