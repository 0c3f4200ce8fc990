// Several ports at once: kup-flash as the parent of a gang, a member process per port, each
// against a kup-sim on a pty of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "line/MemberProtocol.h"
#include "GangSupport.h"
#include "ProcessWatch.h"
#include "ShippedImage.h"
#include "Spawn.h"
#include "TempDir.h"

namespace kup::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

TEST(Gang, FourPortsOneNakOneSilentTheOthersAreUpdatedAndTheTableSaysWhy) {
  const std::string nakAt = std::to_string(ShippedImage().FirstDataRecord() + 5);
  Sims sims({{"--expect-image", KUP_IMAGE},
             {"--fault", "nak-at=" + nakAt},
             {"--fault", "silent"},
             {"--expect-image", KUP_IMAGE}});
  std::vector<std::string> args = sims.PortArgs();
  // 100 s of power-up wait at 20 ms a tick: the silent one gives up after 10 s.
  TempDir dir;
  const std::string report = dir / "gang.jsonl";
  args.insert(args.end(), {"--tick-ms", "20", "--report", report});
  const Ran gang = RunToEnd(KUP_FLASH, args, sims.Env(), Hang);

  // The first failure in the order given: COM2's.
  EXPECT_EQ(gang.code, 1) << gang.err;
  const auto rows = TableRows(gang.out);
  ASSERT_EQ(Lines(gang.out).size(), 5u) << gang.out;
  EXPECT_THAT(rows.at("port"), HasSubstr("device"));
  const std::string all = std::to_string(ShippedImage().blocks);
  // The block records before the refused one.
  const std::string nakked = std::to_string(std::stoi(nakAt) - ShippedImage().FirstDataRecord());
  struct Row {
    const char* port;
    std::vector<std::string> words;
  };
  const Row expected[] = {
      {"COM1", {sims.Path(0), "updated", " " + all + " "}},
      {"COM2", {sims.Path(1), "device failed", "Hardware antwortet falsch !.", " " + nakked + " "}},
      {"COM3", {sims.Path(2), "device failed", "Hardware antwortet nicht !.", " 0 "}},
      {"COM4", {sims.Path(3), "updated", " " + all + " "}},
  };
  for (const Row& row : expected) {
    ASSERT_TRUE(rows.count(row.port)) << gang.out;
    for (const std::string& word : row.words) EXPECT_THAT(rows.at(row.port), HasSubstr(word)) << row.port;
  }
  // Each port's messages led by the port, the progress a line every 10 %.
  EXPECT_THAT(gang.err, HasSubstr("COM2: Hardware antwortet falsch !.\n"));
  EXPECT_THAT(gang.err, HasSubstr("COM3: Hardware antwortet nicht !.\n"));
  EXPECT_THAT(gang.err, HasSubstr("COM4: 100 % (" + all + "/" + all + " records)\n"));
  EXPECT_THAT(gang.err, HasSubstr("COM1: Update succesful !!\n"));
  EXPECT_THAT(gang.err, Not(HasSubstr("COM2: Update succesful")));
  ExpectGoodVerdict(sims.Sim(0));
  ExpectGoodVerdict(sims.Sim(3));

  // The report: a whole line from each member, saying which port failed and why.
  auto records = RecordsByPort(report);
  ASSERT_EQ(records.size(), 4u);
  const std::pair<const char*, std::pair<int, const char*>> verdicts[] = {
      {"COM1", {0, ""}},
      {"COM2", {1, "Hardware antwortet falsch !."}},
      {"COM3", {1, "Hardware antwortet nicht !."}},
      {"COM4", {0, ""}},
  };
  for (const auto& [port, verdict] : verdicts) {
    EXPECT_EQ(records[port].at("exitStatus"), verdict.first) << port;
    EXPECT_EQ(records[port].at("message"), verdict.second) << port;
  }
  EXPECT_EQ(records["COM2"].at("recordsAcknowledged"), std::stoi(nakked));
}

constexpr int Cancelled = 130;

struct CancelCase {
  const char* name;
  int signalNumber;
  bool toGroup;  // Ctrl-C reaches the whole foreground group, the others only the parent
  int code;
};

void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }

class GangCancelled : public ::testing::TestWithParam<CancelCase> {};

// Every member cleans up: the port is free and the line usable, so a second gang right after
// on the same devices succeeds.
TEST_P(GangCancelled, EveryPortGetsItsCleanUpAndASecondGangSucceeds) {
  const CancelCase& c = GetParam();
  // Slow erases keep the update under way; a second run serves the second gang.
  const std::vector<std::string> simArgs = {"--runs", "2", "--fault", "slow-erase=1000", "--expect-image", KUP_IMAGE};
  Sims sims({simArgs, simArgs, simArgs});
  std::vector<std::string> ports;
  for (std::size_t i = 0; i < sims.Size(); ++i) ports.push_back(Sims::Com(i));
  {
    Spawn gang(KUP_FLASH, sims.PortArgs(), sims.Env(), {}, true);
    AwaitEveryPort(gang, ports, "Flash erase");
    std::vector<pid_t> members;
    for (const auto& [pid, name] : Children(gang.Pid())) {
      if (name == "kup-flash") members.push_back(pid);
    }
    EXPECT_EQ(members.size(), sims.Size());
    if (c.toGroup) {
      gang.SignalGroup(c.signalNumber);
    } else {
      gang.Signal(c.signalNumber);
    }
    EXPECT_EQ(gang.Wait(Hang), c.code) << gang.err;
    // Ended, not merely orphaned: a member left running would hold its port.
    for (const pid_t member : members) {
      const auto end = Clock::now() + Hang;
      while (Alive(member) && Clock::now() < end) std::this_thread::sleep_for(10ms);
      EXPECT_FALSE(Alive(member)) << CommandLine(member);
    }
    if (c.code == Cancelled) {
      const auto rows = TableRows(gang.out);
      for (const std::string& port : ports) {
        ASSERT_TRUE(rows.count(port)) << gang.out;
        EXPECT_THAT(rows.at(port), HasSubstr("cancelled"));
      }
    } else {
      EXPECT_EQ(gang.out, "");
    }
    EXPECT_THAT(gang.err, Not(HasSubstr("Hardware")));
  }
  for (std::size_t i = 0; i < sims.Size(); ++i) EXPECT_EQ(PortIsFree(sims.Path(i)), "") << Sims::Com(i);

  std::vector<std::string> again = sims.PortArgs();
  again.push_back("--quiet");
  const Ran second = RunToEnd(KUP_FLASH, again, sims.Env(), Hang);
  EXPECT_EQ(second.code, 0) << second.err;
  for (std::size_t i = 0; i < sims.Size(); ++i) ExpectGoodVerdict(sims.Sim(i));
}

INSTANTIATE_TEST_SUITE_P(Signals, GangCancelled,
                         ::testing::Values(CancelCase{"CtrlC", SIGINT, true, Cancelled},
                                           CancelCase{"Terminate", SIGTERM, false, Cancelled},
                                           CancelCase{"HangUp", SIGHUP, false, Cancelled},
                                           CancelCase{"ParentKilled", SIGKILL, false, 128 + SIGKILL}),
                         [](const auto& c) { return std::string(c.param.name); });

// Killed in the middle of the programming: the table and the report still say which device it
// was and how many records it had acknowledged.
TEST(Gang, AMemberKilledOutrightFailsItsPortAloneAndKeepsItsRecord) {
  const std::vector<std::string> simArgs = {"--expect-image", KUP_IMAGE};
  // COM2's device holds back its answer to one record, long enough to be caught there.
  const int held = ShippedImage().FirstDataRecord() + 329;
  Sims sims({simArgs, {"--verbose", "--fault", "delay-at=" + std::to_string(held) + ":60000"}, simArgs});
  TempDir dir;
  const std::string report = dir / "gang.jsonl";
  std::vector<std::string> args = sims.PortArgs();
  // Ticks long enough that the held answer is still awaited when the member is killed.
  args.insert(args.end(), {"--report", report, "--tick-ms", "2000"});
  Spawn gang(KUP_FLASH, args, sims.Env());
  // The device has the held record: the 329 before it are acknowledged, and said.
  const std::string received = "record " + std::to_string(held) + " ";
  for (std::string line; line.find(received) == std::string::npos;) {
    line = sims.Sim(1).ReadLine(Hang, 2);
    ASSERT_FALSE(line.empty()) << "COM2's device never got record " << held;
  }
  pid_t victim = -1;
  for (const auto& [pid, name] : Children(gang.Pid())) {
    if (name == "kup-flash" && CommandLine(pid).find("--port=COM2 ") != std::string::npos) victim = pid;
  }
  ASSERT_GT(victim, 0) << "no member for COM2";
  kill(victim, SIGKILL);

  EXPECT_EQ(gang.Wait(Hang), 128 + SIGKILL) << gang.err;
  const auto rows = TableRows(gang.out);
  ASSERT_EQ(rows.size(), 4u) << gang.out;
  EXPECT_THAT(rows.at("COM2"), HasSubstr("ended without a result (status 137)"));
  EXPECT_THAT(rows.at("COM2"), HasSubstr(sims.Path(1)));
  EXPECT_THAT(rows.at("COM2"), HasSubstr(" 329 "));
  auto records = RecordsByPort(report);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records["COM2"].at("exitStatus"), 137);
  EXPECT_EQ(records["COM2"].at("result"), "ended without a result (status 137)");
  EXPECT_EQ(records["COM2"].at("device"), sims.Path(1));
  EXPECT_EQ(records["COM2"].at("recordsAcknowledged"), 329);
  EXPECT_EQ(records["COM1"].at("result"), "updated");
  EXPECT_EQ(records["COM3"].at("result"), "updated");
  EXPECT_THAT(rows.at("COM1"), HasSubstr("updated"));
  EXPECT_THAT(rows.at("COM3"), HasSubstr("updated"));
  EXPECT_THAT(gang.err, HasSubstr("COM2: ended without a result (status 137)\n"));
  ExpectGoodVerdict(sims.Sim(0));
  ExpectGoodVerdict(sims.Sim(2));
  // Killed outright, it had no clean-up: its device saw no complete update.
  EXPECT_EQ(sims.Sim(1).Wait(Hang), 1);
}

TEST(Gang, SimulatedDevicesEachWithItsOwnSimulator) {
  const Ran gang = RunToEnd(KUP_FLASH, {"--simulate", "3", "--quiet"}, {}, Hang);
  EXPECT_EQ(gang.code, 0) << gang.err;
  const auto rows = TableRows(gang.out);
  ASSERT_EQ(rows.size(), 4u) << gang.out;
  std::set<std::string> devices;
  for (const char* sim : {"sim1", "sim2", "sim3"}) {
    ASSERT_TRUE(rows.count(sim)) << gang.out;
    EXPECT_THAT(rows.at(sim), HasSubstr(" updated "));
    std::istringstream row(rows.at(sim));
    std::string label, device;
    row >> label >> device;
    devices.insert(device);
  }
  EXPECT_EQ(devices.size(), 3u) << "a pty each";
  for (const char* sim : {"sim1", "sim2", "sim3"}) {
    EXPECT_THAT(gang.err, HasSubstr(std::string(sim) + ": kup-flash: simulated device: updated correctly\n"));
  }
}

// A member whose input ends (its parent closed it, or died) cancels as at Ctrl-C, and says
// so on its output in the messages the parent reads, and nothing else.
// What a member told its parent: every line a message, the last one its outcome.
flash::PortOutcome MemberOutcome(const Ran& member) {
  const auto lines = Lines(member.out);
  for (const std::string& line : lines) EXPECT_TRUE(flash::ParseMemberLine(line)) << line;
  const auto last = lines.empty() ? std::nullopt : flash::ParseMemberLine(lines.back());
  EXPECT_TRUE(last && last->kind == flash::MemberMessage::Kind::Outcome) << member.out;
  return last ? last->outcome : flash::PortOutcome{};
}

// Its input first hands it the image: a member whose input ends before that never touches its
// port.
TEST(GangMember, AnInputThatEndsBeforeTheImageLeavesThePortUntouched) {
  Sims sims(std::vector<std::vector<std::string>>{{"--fault", "silent"}});
  auto env = sims.Env();
  env["F"] = KUP_FLASH;
  const Ran member = RunToEnd("/bin/sh", {"-c", "true | exec \"$F\" --gang-member --port=COM1"}, env, Hang);
  EXPECT_EQ(member.code, 130) << member.err;
  EXPECT_EQ(member.err, "");
  const flash::PortOutcome outcome = MemberOutcome(member);
  EXPECT_EQ(outcome.exitCode, 130);
  EXPECT_EQ(outcome.port, "COM1");
  EXPECT_EQ(outcome.device, "");
  sims.Sim(0).Signal(SIGTERM);
  sims.Sim(0).Wait(Hang);
  EXPECT_THAT(sims.Sim(0).err, Not(HasSubstr("opened")));
}

// After the image, the end of its input (its parent closed it, or died) is the run's cancel,
// with the run's clean-up.
TEST(GangMember, TheEndOfItsInputCancelsTheRunWithItsCleanUp) {
  Sims sims({{"--verbose", "--fault", "silent", "--runs", "2"}});
  TempDir dir;
  const std::string input = dir / "input";
  ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
  auto env = sims.Env();
  env["F"] = KUP_FLASH;
  env["IN"] = input;
  Spawn member("/bin/sh", {"-c", "exec \"$F\" --gang-member --port=COM1 < \"$IN\""}, env);
  {
    std::ofstream parent(input, std::ios::binary);
    std::ifstream image(KUP_IMAGE, std::ios::binary);
    const std::string table((std::istreambuf_iterator<char>(image)), std::istreambuf_iterator<char>());
    parent << flash::ImageHeader(table.size()) << table << std::flush;
    // The device sees the port opened: the run is under way, waiting for the power-up.
    for (std::string line; line.find("the host opened the port") == std::string::npos;) {
      line = sims.Sim(0).ReadLine(Hang, 2);
      ASSERT_FALSE(line.empty()) << "the member never opened its port";
    }
  }
  EXPECT_EQ(member.Wait(Hang), 130) << member.err;
  EXPECT_EQ(member.err, "");
  const flash::PortOutcome outcome = MemberOutcome(Ran{130, member.out, member.err});
  EXPECT_EQ(outcome.exitCode, 130);
  EXPECT_EQ(outcome.port, "COM1");
  EXPECT_EQ(outcome.device, sims.Path(0));
  EXPECT_EQ(PortIsFree(sims.Path(0)), "");
}

}  // namespace
}  // namespace kup::test
