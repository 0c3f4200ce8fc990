// A gang's or a station's members as a careless or hostile line treats them: a cancel while
// every port is in a run, a member killed while it waits or in the middle of a run, a member
// stopped when the cancel comes. Every run keeps its record, and nothing holds the line up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "GangSupport.h"
#include "ReportSchema.h"
#include "ShippedImage.h"
#include "Spawn.h"
#include "TempDir.h"

namespace kup::test::member_fault {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

// The member processes of the parent, by the port each was given.
std::map<std::string, int> Members(int parent) {
  std::map<std::string, int> members;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != parent) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    for (std::string arg; std::getline(cmdline, arg, '\0');) {
      if (arg.rfind("--port=", 0) == 0) members[arg.substr(7)] = std::stoi(name);
    }
  }
  return members;
}

int MemberOf(const Spawn& parent, const std::string& port) {
  for (const auto end = Clock::now() + Hang; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
    const auto members = Members(parent.Pid());
    if (const auto found = members.find(port); found != members.end()) return found->second;
  }
  ADD_FAILURE() << "no member for " << port;
  return -1;
}

// As the report writes a time: UTC to the millisecond, so that two compare as text.
std::string Stamp(std::chrono::system_clock::time_point time) {
  const auto seconds = std::chrono::system_clock::to_time_t(time);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char full[48];
  std::snprintf(full, sizeof full, "%s.%03dZ", text, static_cast<int>(ms));
  return full;
}

// The device's side has answered record, as kup-sim --verbose tells it.
void AwaitRecordAnswered(Spawn& sim, int record) {
  const std::string answered = "record " + std::to_string(record) + " (data) accepted";
  for (std::string line; line.find(answered) == std::string::npos;) {
    line = sim.ReadLine(Hang, 2);
    ASSERT_FALSE(line.empty()) << "kup-sim never answered record " << record;
  }
}

// A device whose run stalls in the middle: record stallAt is answered after a minute, far past
// the host's wait at ticks of a second (5 s), so a signal lands in the run however loaded the
// machine is.
std::vector<std::string> Stalling(int stallAt, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--verbose", "--fault", "delay-at=" + std::to_string(stallAt) + ":60000"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::vector<std::string> LineArgs(const Sims& sims, bool station, const std::string& report, int tickMs = 1000) {
  std::vector<std::string> args = sims.PortArgs();
  if (station) args.emplace_back("--station");
  args.insert(args.end(), {"--tick-ms", std::to_string(tickMs), "--report", report});
  return args;
}

// What the line's standard error says when a port's device is in its run.
std::string DetectedLine(bool station) { return station ? "run 1: device detected, updating" : "detected"; }

std::vector<std::string> Ports(std::size_t count) {
  std::vector<std::string> ports;
  for (std::size_t i = 0; i < count; ++i) ports.push_back(Sims::Com(i));
  return ports;
}

// Reads the line's standard error until every port has said text (a station's lines are led by
// their time).
void AwaitEveryPortSaid(Spawn& parent, const std::vector<std::string>& ports, const std::string& text) {
  std::set<std::string> waiting(ports.begin(), ports.end());
  while (!waiting.empty()) {
    const std::string got = parent.ReadLine(Hang, 2);
    ASSERT_FALSE(got.empty()) << "still waiting for '" << text << "' from " << *waiting.begin();
    for (auto port = waiting.begin(); port != waiting.end(); ++port) {
      if (got.find(*port + ": ") != std::string::npos && got.find(text) != std::string::npos) {
        waiting.erase(port);
        break;
      }
    }
  }
}

// The table's rows of ports, the header and a station's shift summary left out.
std::size_t PortRows(const std::string& out) {
  std::size_t rows = 0;
  for (const std::string& line : Lines(out)) rows += line.rfind("COM", 0) == 0 ? 1 : 0;
  return rows;
}

struct Line {
  bool station;
  int signals;  // SIGINTs sent
};

// Every member's run ends "cancelled" at once, and each line is written: none given up
// because another port's was being written when the cancel came.
TEST(Station, ACancelWhileEveryPortIsInARunRecordsEveryRun) {
  const int stallAt = ShippedImage().FirstDataRecord() + 10;
  for (const Line line : {Line{true, 1}, Line{false, 2}}) {
    SCOPED_TRACE(line.station ? "station" : "gang");
    const std::vector<std::string> ports = Ports(8);
    Sims sims(std::vector<std::vector<std::string>>(
        ports.size(), line.station
                          ? std::vector<std::string>{"--runs", "1", "--next-device-ms", "300", "--fault",
                                                     "delay-at=" + std::to_string(stallAt) + ":60000"}
                          : std::vector<std::string>{"--fault", "delay-at=" + std::to_string(stallAt) + ":60000"}));
    TempDir dir;
    const std::string report = dir / "line.jsonl";
    Spawn parent(KUP_FLASH, LineArgs(sims, line.station, report), sims.Env());
    AwaitEveryPortSaid(parent, ports, DetectedLine(line.station));
    for (int n = 0; n < line.signals; ++n) parent.Signal(SIGINT);
    EXPECT_EQ(parent.Wait(Hang), 130) << parent.err;
    EXPECT_THAT(parent.err, Not(HasSubstr("was not written")));
    const auto records = UpdateRecords(report);
    EXPECT_EQ(records.size(), ports.size()) << parent.err;
    for (const auto& record : records) EXPECT_EQ(record.at("result"), "cancelled") << record.dump();
    EXPECT_EQ(PortRows(parent.out), ports.size()) << parent.out;
  }
}

// A member killed while its port waits for a device: the port's run is recorded as failed,
// counted and shown, and a new member takes the port on: the next device is updated.
TEST(Station, AMemberKilledWhileItWaitsIsRecordedAndItsPortGoesOn) {
  // The first device never powers up; the second comes when the host opens the port again.
  Sims sims({{"--runs", "2", "--next-device-ms", "300", "--fault", "silent", "--fault-runs", "1"}});
  TempDir dir;
  const std::string report = dir / "station.jsonl";
  Spawn station(KUP_FLASH, LineArgs(sims, true, report, 200), sims.Env());
  ASSERT_THAT(station.ReadLine(Hang, 2), ::testing::EndsWith("COM1: run 1: waiting for a device"));
  ASSERT_EQ(kill(MemberOf(station, "COM1"), SIGKILL), 0);
  ASSERT_TRUE(AwaitUpdateRecords(report, 2)) << station.err;
  station.Signal(SIGINT);
  // A run failed: the station's status says so.
  EXPECT_EQ(station.Wait(Hang), 1) << station.err;
  const auto records = UpdateRecords(report);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].at("run"), 1);
  EXPECT_EQ(records[0].at("result"), "ended without a result (status 137)");
  EXPECT_EQ(records[0].at("exitStatus"), 137);
  EXPECT_EQ(records[0].at("device"), sims.Path(0));
  EXPECT_EQ(records[1].at("run"), 2);
  EXPECT_EQ(records[1].at("result"), "updated");
  EXPECT_THAT(station.err, HasSubstr("COM1: run 1: ended without a result (status 137)"));
  EXPECT_THAT(station.err, HasSubstr("COM1: ended (status 137): started again\n"));
  EXPECT_THAT(station.err, HasSubstr("; 1 good, 1 failed\n"));
  EXPECT_EQ(PortRows(station.out), 2u) << station.out;
}

// A member killed in the middle of a run: its record says when the run began, how long it
// went, and what the device acknowledged, as the member told it along the way.
TEST(Station, TheRecordOfAMemberKilledMidRunIsWhatItReportedAsItWent) {
  const auto& image = ShippedImage();
  const int stallAt = image.FirstDataRecord() + 10;
  for (const bool station : {false, true}) {
    SCOPED_TRACE(station ? "station" : "gang");
    Sims sims(
        {Stalling(stallAt, station ? std::vector<std::string>{"--next-device-ms", "300"} : std::vector<std::string>{}),
         station ? std::vector<std::string>{"--next-device-ms", "300"} : std::vector<std::string>{}});
    TempDir dir;
    const std::string report = dir / "line.jsonl";
    const auto before = std::chrono::system_clock::now();
    Spawn parent(KUP_FLASH, LineArgs(sims, station, report), sims.Env());
    AwaitRecordAnswered(sims.Sim(0), stallAt - 1);
    // The member has the answer and waits for the stalled one's (5 s).
    std::this_thread::sleep_for(1s);
    const auto killed = std::chrono::system_clock::now();
    ASSERT_EQ(kill(MemberOf(parent, "COM1"), SIGKILL), 0);
    if (station) {
      ASSERT_TRUE(AwaitUpdateRecords(report, 2)) << parent.err;
      parent.Signal(SIGINT);
    }
    EXPECT_EQ(parent.Wait(Hang), station ? 1 : 137) << parent.err;
    nlohmann::json cut;
    for (const auto& record : UpdateRecords(report)) {
      if (record.at("port") == "COM1") cut = record;
    }
    ASSERT_FALSE(cut.is_null()) << parent.err;
    EXPECT_EQ(cut.at("result"), "ended without a result (status 137)");
    EXPECT_EQ(cut.at("recordsAcknowledged"), 10);
    EXPECT_EQ(cut.at("chipsErased"), nlohmann::json(image.chips));
    // Its start is the run's, a second at least before the kill, and its length runs to it.
    const std::string start = cut.at("start");
    EXPECT_GE(start, Stamp(before));
    EXPECT_LE(start, Stamp(killed - 900ms));
    EXPECT_GT(cut.at("seconds").get<double>(), 0.9);
    EXPECT_LT(cut.at("seconds").get<double>(), 60.0);
  }
}

// A member stopped (SIGSTOP) when the cancel comes: the cancel still ends within its bound,
// the stuck member is killed, its device gets its record, and the display names the port.
TEST(Station, AStoppedMemberDoesNotHoldTheCancelUp) {
  const int stallAt = ShippedImage().FirstDataRecord() + 10;
  for (const bool station : {false, true}) {
    SCOPED_TRACE(station ? "station" : "gang");
    Sims sims(
        {Stalling(stallAt, station ? std::vector<std::string>{"--next-device-ms", "300"} : std::vector<std::string>{}),
         Stalling(stallAt,
                  station ? std::vector<std::string>{"--next-device-ms", "300"} : std::vector<std::string>{})});
    TempDir dir;
    const std::string report = dir / "line.jsonl";
    Spawn parent(KUP_FLASH, LineArgs(sims, station, report), sims.Env());
    AwaitRecordAnswered(sims.Sim(0), stallAt - 1);
    const int stuck = MemberOf(parent, "COM1");
    ASSERT_EQ(kill(stuck, SIGSTOP), 0);
    parent.Signal(SIGINT);
    EXPECT_EQ(parent.Wait(Hang), 130) << parent.err;
    EXPECT_THAT(parent.err, HasSubstr("COM1: did not end within 10 s of the cancel: killed"));
    std::map<std::string, nlohmann::json> byPort;
    for (const auto& record : UpdateRecords(report)) byPort[record.at("port")] = record;
    ASSERT_EQ(byPort.size(), 2u) << parent.err;
    EXPECT_EQ(byPort["COM1"].at("result"), "ended without a result (status 137)");
    EXPECT_EQ(byPort["COM1"].at("exitStatus"), 130);
    EXPECT_EQ(byPort["COM2"].at("result"), "cancelled");
  }
}

}  // namespace
}  // namespace kup::test::member_fault
