// kup-flash --station: device after device on each port, each a kup-sim that plays a station
// (--runs, --next-device-ms) on a pty, until the station is cancelled.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "GangSupport.h"
#include "ShippedImage.h"
#include "Spawn.h"
#include "TempDir.h"

namespace kup::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// A station's devices in a row on one port: kup-sim's arguments besides the runs.
std::vector<std::string> Station(int devices, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--runs", std::to_string(devices), "--next-device-ms", "300"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

struct StationRun {
  std::vector<std::string> args;
  std::string report;
};

// Ticks of their real 200 ms by default: a record's 1 s answer time stays a second however
// loaded the machine (sanitizer builds run these too); a test of a wait that runs out asks
// for short ticks itself.
StationRun StationArgs(const Sims& sims, const TempDir& dir, int tickMs = 200) {
  StationRun run{sims.PortArgs(), dir / "station.jsonl"};
  run.args.insert(run.args.end(), {"--station", "--tick-ms", std::to_string(tickMs), "--report", run.report});
  return run;
}

// The port's runs in the report, each with its number, result and status, in order.
std::vector<std::string> RunsOf(const std::vector<nlohmann::json>& records, const std::string& port) {
  std::vector<std::string> runs;
  for (const auto& record : records) {
    if (record.at("port") != port) continue;
    runs.push_back(std::to_string(record.at("run").get<int>()) + " " + record.at("result").get<std::string>() + " " +
                   std::to_string(record.at("exitStatus").get<int>()));
  }
  return runs;
}

TEST(Station, ThreeDevicesInARowThenWaitsUntilCancelled) {
  Sims sims({Station(3, {"--expect-image", KUP_IMAGE})});
  TempDir dir;
  const StationRun run = StationArgs(sims, dir);
  Spawn station(KUP_FLASH, run.args, sims.Env());
  ASSERT_TRUE(AwaitUpdateRecords(run.report, 3)) << station.err;
  station.Signal(SIGINT);
  // Cancelled while it waited for a fourth device: no run was cut, none failed.
  EXPECT_EQ(station.Wait(Hang), 0) << station.err;
  const auto records = UpdateRecords(run.report);
  EXPECT_THAT(RunsOf(records, "COM1"), ::testing::ElementsAre("1 updated 0", "2 updated 0", "3 updated 0"));
  for (const auto& record : records) {
    EXPECT_EQ(record.at("recordsAcknowledged"), ShippedImage().blocks);
    EXPECT_EQ(record.at("device"), sims.Path(0));
  }
  // A line per event, the counts with each result, and at the end a row per run.
  EXPECT_THAT(station.err, HasSubstr("COM1: run 1: waiting for a device\n"));
  EXPECT_THAT(station.err, HasSubstr("COM1: run 3: updated ("));
  EXPECT_THAT(station.err, HasSubstr("; 3 good, 0 failed\n"));
  EXPECT_THAT(station.err, HasSubstr("COM1: run 4: waiting for a device\n"));
  EXPECT_THAT(station.err, HasSubstr("COM1: stopped: cancelled\n"));
  EXPECT_THAT(station.err, Not(HasSubstr("Connect Korvald")));
  const auto rows = Lines(station.out);
  ASSERT_EQ(rows.size(), 5u) << station.out;
  EXPECT_THAT(rows[4], ::testing::StartsWith("shift: 3 devices in 0:00:"));
  EXPECT_THAT(rows[4], HasSubstr(", 3 good, 0 failed, yield 100.0 %, "));
  EXPECT_THAT(rows[0], HasSubstr("port  run  device"));
  for (int n = 1; n <= 3; ++n)
    EXPECT_THAT(rows[static_cast<std::size_t>(n)], ::testing::StartsWith("COM1    " + std::to_string(n) + "  "));
  // Every device updated once and whole: the last one's verdict is good.
  sims.Sim(0).Signal(SIGTERM);
  EXPECT_EQ(sims.Sim(0).Wait(Hang), 0) << sims.Sim(0).err;
  EXPECT_THAT(sims.Sim(0).err, HasSubstr("run 3: "));
  EXPECT_THAT(sims.Sim(0).err, Not(HasSubstr("run 4: ")));
}

TEST(Station, ARefusedRecordFailsItsRunAndTheNextDeviceIsUpdated) {
  const std::string nakAt = std::to_string(ShippedImage().FirstDataRecord() + 5);
  Sims sims({Station(3, {"--fault", "nak-at=" + nakAt, "--faults-from", "2", "--fault-runs", "1"})});
  TempDir dir;
  const StationRun run = StationArgs(sims, dir);
  Spawn station(KUP_FLASH, run.args, sims.Env());
  ASSERT_TRUE(AwaitUpdateRecords(run.report, 3)) << station.err;
  station.Signal(SIGTERM);
  EXPECT_EQ(station.Wait(Hang), 1) << station.err;
  const auto records = UpdateRecords(run.report);
  EXPECT_THAT(RunsOf(records, "COM1"), ::testing::ElementsAre("1 updated 0", "2 device failed 1", "3 updated 0"));
  EXPECT_EQ(records.at(1).at("message"), "Hardware antwortet falsch !.");
  EXPECT_THAT(station.err, HasSubstr("COM1: run 2: device failed ("));
  EXPECT_THAT(station.err, HasSubstr("Hardware antwortet falsch !.; 1 good, 1 failed\n"));
  EXPECT_THAT(station.err, HasSubstr("; 2 good, 1 failed\n"));
}

TEST(Station, TwoPortsEachWithItsOwnCountOfDevices) {
  Sims sims({Station(2), Station(3)});
  TempDir dir;
  const StationRun run = StationArgs(sims, dir);
  Spawn station(KUP_FLASH, run.args, sims.Env());
  ASSERT_TRUE(AwaitUpdateRecords(run.report, 5)) << station.err;
  station.Signal(SIGHUP);
  EXPECT_EQ(station.Wait(Hang), 0) << station.err;
  const auto records = UpdateRecords(run.report);
  EXPECT_THAT(RunsOf(records, "COM1"), ::testing::ElementsAre("1 updated 0", "2 updated 0"));
  EXPECT_THAT(RunsOf(records, "COM2"), ::testing::ElementsAre("1 updated 0", "2 updated 0", "3 updated 0"));
  EXPECT_THAT(station.err, HasSubstr("COM1: run 2: updated ("));
  EXPECT_THAT(station.err, HasSubstr("COM2: run 3: updated ("));
  EXPECT_EQ(Lines(station.out).size(), 7u) << station.out;
  EXPECT_THAT(station.out, HasSubstr("\nshift: 5 devices in "));
}

// A wait for a power-up that runs out starts again without a word. The cancel while a port
// waits ends the station cleanly: nothing was cut, the port was closed (the device's side
// saw the host go), and no run is recorded.
TEST(Station, AWaitStartsAgainSilentlyAndACancelDuringItCutsNoRun) {
  Sims sims(std::vector<std::vector<std::string>>{{"--fault", "silent", "--runs", "4"}});
  TempDir dir;
  // A wait of 100 s at 2 ms a tick runs out in a second.
  const StationRun run = StationArgs(sims, dir, 2);
  Spawn station(KUP_FLASH, run.args, sims.Env());
  EXPECT_THAT(station.ReadLine(Hang, 2), ::testing::EndsWith(" COM1: run 1: waiting for a device"));
  // The device's side counts the host's attempts: two waits ran out.
  for (std::string line; line.find("run 2: the device stayed silent") == std::string::npos;) {
    line = sims.Sim(0).ReadLine(Hang, 2);
    ASSERT_FALSE(line.empty()) << "the wait never started again";
  }
  station.Signal(SIGINT);
  EXPECT_EQ(station.Wait(Hang), 0) << station.err;
  EXPECT_TRUE(UpdateRecords(run.report).empty());
  EXPECT_THAT(station.err, ::testing::MatchesRegex("[0-9:]{8} COM1: stopped: cancelled\n"));
  EXPECT_EQ(Lines(station.out).size(), 2u) << station.out;
  EXPECT_THAT(station.out, HasSubstr("\nshift: 0 devices in "));
  sims.Sim(0).Signal(SIGTERM);
  sims.Sim(0).Wait(Hang);
  EXPECT_THAT(sims.Sim(0).err, HasSubstr("the device stayed silent"));
}

// The cancel in the middle of a device's update cuts that run: its record says so, with its
// number, the port's clean-up ran (the device saw the host close the line), and the status
// is the cancel's.
TEST(Station, ACancelDuringARunCutsItAndTheReportSaysWhich) {
  const std::string slowAt = std::to_string(ShippedImage().FirstDataRecord() + 10);
  Sims sims({Station(2, {"--fault", "delay-at=" + slowAt + ":60000", "--faults-from", "2"})});
  TempDir dir;
  // Ticks of a second: the stalled record's 1 s answer time is 5 s, so the cancel lands in the
  // run however slowly a loaded machine reads the line and sends it (at 20 ms it was 0.1 s).
  const StationRun run = StationArgs(sims, dir, 1000);
  Spawn station(KUP_FLASH, run.args, sims.Env());
  ASSERT_TRUE(AwaitUpdateRecords(run.report, 1)) << station.err;
  for (std::string line; line.find(" COM1: run 2: device detected, updating") == std::string::npos;) {
    line = station.ReadLine(Hang, 2);
    ASSERT_FALSE(line.empty()) << "the second device never came";
  }
  station.Signal(SIGINT);
  EXPECT_EQ(station.Wait(Hang), 130) << station.err;
  const auto records = UpdateRecords(run.report);
  EXPECT_THAT(RunsOf(records, "COM1"), ::testing::ElementsAre("1 updated 0", "2 cancelled 130"));
  EXPECT_THAT(station.out, HasSubstr("cancelled"));
  sims.Sim(0).Signal(SIGTERM);
  sims.Sim(0).Wait(Hang);
  EXPECT_THAT(sims.Sim(0).err, HasSubstr("run 2: "));
}

}  // namespace
}  // namespace kup::test
