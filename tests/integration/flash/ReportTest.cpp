// kup-flash --report and --list-ports --json against kup-sim on real pseudo-terminals: what
// a script reading the lines gets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "FileContents.h"
#include "ReportSchema.h"
#include "ShippedImage.h"
#include "Spawn.h"
#include "SecretSpellings.h"
#include "TempDir.h"
#include "update/LoaderSettings.h"

namespace kup::test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// The shipped image's digest as sha256sum gives it: a check from outside our own code.
std::string ImageSha256() {
  std::FILE* pipe = ::popen((std::string("sha256sum ") + KUP_IMAGE).c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char digest[65] = {};
  const std::size_t got = std::fread(digest, 1, 64, pipe);
  ::pclose(pipe);
  return std::string(digest, got);
}

std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    ExpectValidReportLine(line);
    lines.push_back(line);
  }
  return lines;
}

std::string Host() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// One kup-sim on its pty and one kup-flash aimed at it as COM1, appending to report.
struct FlashRun {
  FlashRun(const std::vector<std::string>& simArgs, std::vector<std::string> flashArgs) {
    std::vector<std::string> args = {"--power-delay", "50"};
    args.insert(args.end(), simArgs.begin(), simArgs.end());
    Spawn sim(KUP_SIM, args);
    port = sim.ReadLine();
    const Ran flash = RunToEnd(KUP_FLASH, flashArgs, {{"KUP_COM1", port}});
    code = flash.code;
    out = flash.out;
    err = flash.err;
    sim.Wait(std::chrono::seconds(5));
  }
  std::string port;
  int code = -1;
  std::string out, err;
};

struct RecordCase {
  const char* name;
  std::vector<std::string> fault;  // kup-sim options
  int status;
  const char* result;
  std::vector<int> chips;
  int records;
  const char* message;
};

TEST(KupFlashReport, AnUpdateAppendsOneLineThatSaysWhatHappened) {
  const ShippedImageFacts& image = ShippedImage();
  const RecordCase cases[] = {
      {"good", {"--expect-image", KUP_IMAGE}, 0, "updated", image.chips, image.blocks, ""},
      {"security code refused", {"--fault", "nak-at=1"}, 1, "device failed", {}, 0, "Hardware antwortet falsch !."},
      {"third data record refused",
       {"--fault", "nak-at=" + std::to_string(image.FirstDataRecord() + 2)},
       1,
       "device failed",
       image.chips,
       2,
       "Hardware antwortet falsch !."},
  };
  const auto secrets = SecretSpellings();
  const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string report = dir / "updates.jsonl";
    const FlashRun run(c.fault, {"--quiet", "--report", report});
    EXPECT_EQ(run.code, c.status) << run.err;
    const auto lines = FileLines(report);
    ASSERT_EQ(lines.size(), 1u) << ReadAll(report);
    const json record = json::parse(lines[0]);
    EXPECT_TRUE(std::regex_match(record.at("start").get<std::string>(), utc)) << record.at("start");
    ASSERT_TRUE(record.at("seconds").is_number());
    EXPECT_GT(record.at("seconds").get<double>(), 0.0);
    EXPECT_LT(record.at("seconds").get<double>(), 120.0);
    EXPECT_EQ(record.at("host"), Host());
    EXPECT_EQ(record.at("port"), "COM1");
    EXPECT_EQ(record.at("device"), run.port);
    EXPECT_TRUE(record.at("usb").is_null()) << "a pty has no adapter";
    EXPECT_EQ(record.at("image").at("embedded"), true);
    EXPECT_TRUE(record.at("image").at("path").is_null());
    EXPECT_EQ(record.at("image").at("sha256"), ImageSha256());
    EXPECT_EQ(record.at("image").at("blockRecords"), image.blocks);
    EXPECT_EQ(record.at("image").at("chipMask"), image.figures.chipMask);
    EXPECT_EQ(record.at("chipsErased"), json(c.chips));
    EXPECT_EQ(record.at("recordsAcknowledged"), c.records);
    EXPECT_EQ(record.at("exitStatus"), c.status);
    EXPECT_EQ(record.at("result"), c.result);
    EXPECT_EQ(record.at("message"), c.message);
    for (const std::string& secret : secrets) EXPECT_EQ(lines[0].find(secret), std::string::npos);
  }
}

TEST(KupFlashReport, TwoProcessesAppendingAtOnceGiveTwoWholeLines) {
  TempDir dir;
  const std::string report = dir / "updates.jsonl";
  Spawn simA(KUP_SIM, {"--power-delay", "50"});
  Spawn simB(KUP_SIM, {"--power-delay", "50"});
  const std::string portA = simA.ReadLine(), portB = simB.ReadLine();
  Spawn flashA(KUP_FLASH, {"--quiet", "--report", report}, {{"KUP_COM1", portA}});
  Spawn flashB(KUP_FLASH, {"--quiet", "--port", "COM2", "--report", report}, {{"KUP_COM2", portB}});
  EXPECT_EQ(flashA.Wait(std::chrono::seconds(120)), 0) << flashA.err;
  EXPECT_EQ(flashB.Wait(std::chrono::seconds(120)), 0) << flashB.err;
  const std::string text = ReadAll(report);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::map<std::string, std::string> devices;
  for (const std::string& line : FileLines(report)) {
    const json record = json::parse(line);
    devices[record.at("port")] = record.at("device");
    EXPECT_EQ(record.at("result"), "updated");
  }
  EXPECT_EQ(devices, (std::map<std::string, std::string>{{"COM1", portA}, {"COM2", portB}})) << text;
}

TEST(KupFlashReport, AReportThatCannotBeWrittenIsSaidAndTheUpdatesOwnFailureStands) {
  const std::pair<std::vector<std::string>, int> cases[] = {{{}, 5}, {{"--fault", "nak-at=1"}, 1}};
  for (const auto& [fault, status] : cases) {
    TempDir dir;
    const std::string report = dir.Path().string();  // a directory
    const FlashRun run(fault, {"--quiet", "--report", report});
    EXPECT_EQ(run.code, status) << run.err;
    EXPECT_THAT(run.err, HasSubstr("kup-flash: " + report + ": the report of COM1 was not written: Is a directory\n"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  }
}

TEST(KupFlashReport, NoLineWhereNoUpdateRan) {
  const std::vector<std::string> commands[] = {{"--help"}, {"--version"}, {"--list-ports"}, {"--bogus"}};
  for (const auto& command : commands) {
    TempDir dir;
    const std::string report = dir / "updates.jsonl";
    std::vector<std::string> args = {"--report", report};
    args.insert(args.end(), command.begin(), command.end());
    RunToEnd(KUP_FLASH, args);
    EXPECT_FALSE(std::filesystem::exists(report)) << command.front();
  }
}

TEST(KupFlashReport, ListPortsAsJsonNamesThePtyBehindACom) {
  Spawn sim(KUP_SIM, {"--fault", "silent"});
  const std::string port = sim.ReadLine();
  const Ran list = RunToEnd(KUP_FLASH, {"--list-ports", "--json"}, {{"KUP_COM4", port}});
  EXPECT_EQ(list.code, 0) << list.err;
  const json ports = json::parse(list.out);
  ASSERT_TRUE(ports.is_array());
  const json* named = nullptr;
  for (const json& entry : ports) {
    ASSERT_TRUE(entry.at("device").is_string());
    ASSERT_TRUE(entry.at("comName").is_string() || entry.at("comName").is_null());
    ASSERT_TRUE(entry.at("description").is_string());
    ASSERT_TRUE(entry.at("usb").is_object() || entry.at("usb").is_null());
    if (entry.at("device") == port) named = &entry;
  }
  ASSERT_NE(named, nullptr) << list.out;
  EXPECT_EQ(named->at("comName"), "COM4");
  EXPECT_EQ(named->at("description"), "named by KUP_COM4");
  EXPECT_TRUE(named->at("usb").is_null());
}

}  // namespace
}  // namespace kup::test
