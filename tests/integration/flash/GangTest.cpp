// Several ports at once: kup-flash as the parent of a gang, a member process per port, each
// against a kup-sim on a pty of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "GangProtocol.h"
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

// Bounds that only catch a hang.
constexpr auto Hang = 90s;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The table's rows by their first column; the header under "port".
std::map<std::string, std::string> TableRows(const std::string& out) {
  std::map<std::string, std::string> rows;
  for (const std::string& line : Lines(out)) rows[line.substr(0, line.find(' '))] = line;
  return rows;
}

// A kup-sim per port, COM1, COM2, ... in the order given, each with its own faults.
class Sims {
 public:
  explicit Sims(const std::vector<std::vector<std::string>>& argsPerPort) {
    for (const auto& args : argsPerPort) {
      std::vector<std::string> all = {"--power-delay", "50"};
      all.insert(all.end(), args.begin(), args.end());
      sims_.push_back(std::make_unique<Spawn>(KUP_SIM, all));
      paths_.push_back(sims_.back()->ReadLine());
      if (paths_.back().empty()) ADD_FAILURE() << "kup-sim gave no port: " << sims_.back()->err;
    }
  }
  std::map<std::string, std::string> Env() const {
    std::map<std::string, std::string> env;
    for (std::size_t i = 0; i < paths_.size(); ++i) env["KUP_COM" + std::to_string(i + 1)] = paths_[i];
    return env;
  }
  std::vector<std::string> PortArgs() const {
    std::vector<std::string> args;
    for (std::size_t i = 0; i < paths_.size(); ++i) args.insert(args.end(), {"--port", Com(i)});
    return args;
  }
  static std::string Com(std::size_t i) { return "COM" + std::to_string(i + 1); }
  const std::string& Path(std::size_t i) const { return paths_[i]; }
  Spawn& Sim(std::size_t i) { return *sims_[i]; }
  std::size_t Size() const { return paths_.size(); }

 private:
  std::vector<std::unique_ptr<Spawn>> sims_;
  std::vector<std::string> paths_;
};

void ExpectGoodVerdict(Spawn& sim) {
  EXPECT_EQ(sim.Wait(Hang), 0) << sim.err;
  EXPECT_THAT(sim.err, HasSubstr("verdict: good"));
}

// Reads the gang's standard error until every port named has logged line.
void AwaitEveryPort(Spawn& gang, const std::vector<std::string>& ports, const std::string& line) {
  std::set<std::string> waiting(ports.begin(), ports.end());
  while (!waiting.empty()) {
    const std::string got = gang.ReadLine(Hang, 2);
    ASSERT_FALSE(got.empty()) << "still waiting for '" << line << "' from " << *waiting.begin();
    const auto colon = got.find(':');
    if (colon != std::string::npos && got.find(line) != std::string::npos) waiting.erase(got.substr(0, colon));
  }
}

TEST(Gang, FourPortsOneNakOneSilentTheOthersAreUpdatedAndTheTableSaysWhy) {
  const std::string nakAt = std::to_string(ShippedImage().FirstDataRecord() + 5);
  Sims sims({{"--expect-image", KUP_IMAGE}, {"--fault", "nak-at=" + nakAt}, {"--fault", "silent"},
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
  std::ifstream in(report);
  std::map<std::string, nlohmann::json> records;
  for (std::string line; std::getline(in, line);) {
    const auto record = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(record.is_discarded()) << line;
    records[record.at("port").get<std::string>()] = record;
  }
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

INSTANTIATE_TEST_SUITE_P(
    Signals, GangCancelled,
    ::testing::Values(CancelCase{"CtrlC", SIGINT, true, Cancelled}, CancelCase{"Terminate", SIGTERM, false, Cancelled},
                      CancelCase{"HangUp", SIGHUP, false, Cancelled},
                      CancelCase{"ParentKilled", SIGKILL, false, 128 + SIGKILL}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(Gang, AMemberKilledOutrightFailsItsPortAlone) {
  const std::vector<std::string> simArgs = {"--fault", "slow-erase=1000", "--expect-image", KUP_IMAGE};
  Sims sims({simArgs, simArgs, simArgs});
  Spawn gang(KUP_FLASH, sims.PortArgs(), sims.Env());
  AwaitEveryPort(gang, {"COM1", "COM2", "COM3"}, "Flash erase");
  pid_t victim = -1;
  for (const auto& [pid, name] : Children(gang.Pid())) {
    if (name == "kup-flash" && CommandLine(pid).find(" --port COM2 ") != std::string::npos) victim = pid;
  }
  ASSERT_GT(victim, 0) << "no member for COM2";
  kill(victim, SIGKILL);

  EXPECT_EQ(gang.Wait(Hang), 128 + SIGKILL) << gang.err;
  const auto rows = TableRows(gang.out);
  ASSERT_EQ(rows.size(), 4u) << gang.out;
  EXPECT_THAT(rows.at("COM2"), HasSubstr("failed"));
  EXPECT_THAT(rows.at("COM2"), HasSubstr("ended without a result (status 137)"));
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
TEST(GangMember, TheEndOfItsInputCancelsTheRunWithItsCleanUp) {
  Sims sims({{"--fault", "silent", "--runs", "2"}});
  // Our Spawn gives it /dev/null for input: ended from the start.
  const Ran member = RunToEnd(KUP_FLASH, {"--gang-member", "--port", "COM1"}, sims.Env(), Hang);
  EXPECT_EQ(member.code, 130) << member.err;
  EXPECT_EQ(member.err, "");
  const auto lines = Lines(member.out);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_TRUE(flash::ParseGangLine(line)) << line;
  const auto last = flash::ParseGangLine(lines.back());
  ASSERT_TRUE(last);
  ASSERT_EQ(last->kind, flash::GangMessage::Kind::Outcome);
  EXPECT_EQ(last->outcome.exitCode, 130);
  EXPECT_EQ(last->outcome.port, "COM1");
  EXPECT_EQ(last->outcome.device, sims.Path(0));
  EXPECT_EQ(PortIsFree(sims.Path(0)), "");
}

}  // namespace
}  // namespace kup::test
