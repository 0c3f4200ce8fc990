// The report as a production line relies on it: no reader of it, no file-size limit and no
// file swapped under it may hold up, kill or misdirect a gang or a station, and a report that
// is standard output or error keeps every line whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "FileContents.h"
#include "GangSupport.h"
#include "ReportSchema.h"
#include "Spawn.h"
#include "TempDir.h"

namespace kup::test::record {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

// The report's lines that are JSON objects, each checked against the line's schema.
std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> records;
  for (const std::string& line : Lines(text)) {
    const auto record = nlohmann::json::parse(line, nullptr, false);
    if (!record.is_object()) continue;
    ExpectValidReportLine(line);
    records.push_back(record);
  }
  return records;
}

std::vector<nlohmann::json> UpdateLines(const std::vector<nlohmann::json>& records) {
  std::vector<nlohmann::json> updates;
  for (const auto& record : records) {
    if (record.value("schema", std::string()).rfind("kup-flash/update/", 0) == 0 || !record.contains("schema"))
      updates.push_back(record);
  }
  return updates;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Reads the station's standard error until a line holds part (a hang guard, no measure); the
// lines read are added to seen.
bool AwaitErrLine(Spawn& station, const std::string& part, std::string& seen) {
  for (const auto end = Clock::now() + Hang; Clock::now() < end;) {
    const std::string line = station.ReadLine(Hang, 2);
    if (line.empty()) return false;
    seen += line + "\n";
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> StationArgs(const Sims& sims, const std::string& report) {
  std::vector<std::string> args = sims.PortArgs();
  args.insert(args.end(), {"--station", "--report", report});
  return args;
}

// A FIFO whose reader took the first lines and then stopped: once its pipe is full, every
// line finds it so. Before, each run's end waited 10 s on it and the next device with it; a
// station of 24 devices took minutes. Now the runs go on, the stuck report is said once,
// and what could not be written is counted.
TEST(Record, AReportReaderThatStopsHoldsNoDeviceUp) {
  constexpr int Devices = 24;
  Sims sims({{"--runs", std::to_string(Devices), "--next-device-ms", "100"}});
  TempDir dir;
  const std::string fifo = dir / "report.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // The smallest pipe: a few lines fill it.
  fcntl(reader, F_SETPIPE_SZ, 4096);
  Spawn station(KUP_FLASH, StationArgs(sims, fifo), sims.Env());
  std::string err;
  ASSERT_TRUE(AwaitErrLine(station, "run " + std::to_string(Devices) + ": updated", err)) << err;
  station.Signal(SIGINT);
  const int code = station.Wait(Hang);
  close(reader);
  err += station.err;
  // Every device updated; the runs whose lines were lost are told apart from failures.
  EXPECT_EQ(code, 5) << err;
  // Said once: as its reader taking nothing, or as the cancel that ended the wait for it.
  EXPECT_EQ(Count(err, ": the report of COM1 was not written: "), 1u) << err;
  EXPECT_THAT(err, ::testing::ContainsRegex(fifo + ": [0-9]+ of [0-9]+ report lines were not written\n"));
  EXPECT_THAT(station.out, Not(HasSubstr("device failed")));
  sims.Sim(0).Signal(SIGTERM);
  sims.Sim(0).Wait(Hang);
  EXPECT_THAT(sims.Sim(0).err, HasSubstr("run " + std::to_string(Devices) + ": "));
}

// The report at the file-size limit: before, SIGXFSZ ended the gang (status 153) with no table
// and the other port's update cut. Now the write fails as any other (status 5, said) and both
// devices are updated whole.
TEST(Record, AReportAtTheFileSizeLimitFailsItsLinesAndCutsNoUpdate) {
  Sims sims({{"--expect-image", KUP_IMAGE}, {"--expect-image", KUP_IMAGE}});
  TempDir dir;
  const std::string report = dir / "full.jsonl";
  const std::string before = std::string(4096, 'x') + "\n";
  { std::ofstream(report, std::ios::binary) << before; }
  std::vector<std::string> args = {"--fsize=" + std::to_string(before.size()), KUP_FLASH, "--quiet", "--report",
                                   report};
  const auto ports = sims.PortArgs();
  args.insert(args.end(), ports.begin(), ports.end());
  const Ran gang = RunToEnd("/usr/bin/prlimit", args, sims.Env(), Hang);
  EXPECT_EQ(gang.code, 5) << gang.err;
  EXPECT_THAT(gang.err, HasSubstr("File too large"));
  EXPECT_EQ(Count(gang.out, "report not written"), 2u) << gang.out;
  EXPECT_EQ(ReadAll(report), before);
  for (std::size_t i = 0; i < sims.Size(); ++i) ExpectGoodVerdict(sims.Sim(i));
}

// The report is opened once: made a link to another file mid-shift (here the image a line
// might be set up with; a port's device would be as bad), the lines still go where the first
// went, and the other file is left as it was.
TEST(Record, AReportPathSwappedMidShiftIsNotFollowed) {
  Sims sims({{"--runs", "3", "--next-device-ms", "1000"}});
  TempDir dir;
  const std::string report = dir / "station.jsonl";
  const std::string moved = dir / "first.jsonl";
  const std::string victim = dir / "image.bin";
  const std::string image = ReadAll(KUP_IMAGE);
  { std::ofstream(victim, std::ios::binary) << image; }
  Spawn station(KUP_FLASH, StationArgs(sims, report), sims.Env());
  std::string err;
  ASSERT_TRUE(AwaitErrLine(station, "run 1: updated", err)) << err;
  std::filesystem::rename(report, moved);
  std::filesystem::create_symlink(victim, report);
  ASSERT_TRUE(AwaitErrLine(station, "run 3: updated", err)) << err;
  station.Signal(SIGTERM);
  EXPECT_EQ(station.Wait(Hang), 0) << station.err;
  EXPECT_EQ(ReadAll(victim), image) << "the lines went into the file the link leads to";
  EXPECT_EQ(UpdateLines(JsonLines(ReadAll(moved))).size(), 3u) << ReadAll(moved);
}

// --report naming the file that standard output or error already goes to (a `>`): before, the
// report's lines and the table or the messages were written at two offsets of the one file,
// and overwrote each other. Now every line is there whole, once.
TEST(Record, AReportThatIsStandardOutputOrErrorKeepsEveryLine) {
  struct Case {
    const char* report;
    const char* redirect;
  };
  const Case cases[] = {{"/dev/stdout", ">"}, {"/dev/stderr", "2>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    Sims sims({{}, {}, {}});
    TempDir dir;
    const std::string file = dir / "out.txt";
    std::string command = std::string("exec \"$0\" --report ") + c.report;
    for (const std::string& arg : sims.PortArgs()) command += " " + arg;
    command += std::string(" ") + c.redirect + " " + file;
    const Ran gang = RunToEnd("/bin/sh", {"-c", command, KUP_FLASH}, sims.Env(), Hang);
    EXPECT_EQ(gang.code, 0) << gang.err << gang.out;
    const std::string text = ReadAll(file);
    const auto records = UpdateLines(JsonLines(text));
    std::set<std::string> ports;
    for (const auto& record : records) ports.insert(record.at("port").get<std::string>());
    EXPECT_EQ(records.size(), 3u) << text;
    EXPECT_EQ(ports, (std::set<std::string>{"COM1", "COM2", "COM3"})) << text;
    // The stream's own lines are whole too: the table's rows, or every port's last message.
    const bool out = std::string(c.redirect) == ">";
    for (const std::string port : {"COM1", "COM2", "COM3"}) {
      if (out) {
        EXPECT_THAT(text, ::testing::ContainsRegex("\n" + port + " +/dev/pts/[0-9]+ +updated +[0-9]+"));
      } else {
        EXPECT_THAT(text, HasSubstr(port + ": Update succesful !!\n"));
      }
    }
    for (const std::string& line : Lines(text)) {
      if (!line.empty() && line.front() == '{') {
        EXPECT_EQ(line.back(), '}') << "a torn line: " << line;
      }
    }
  }
}

}  // namespace
}  // namespace kup::test::record
