// kup-flash --report and --list-ports --json against kup-sim on real pseudo-terminals: what
// a script reading the lines gets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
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
  // sha256sum prints the digest first and the file's name after it, so the first 64 characters are
  // all that is read.
  std::FILE* pipe = ::popen((std::string("sha256sum ") + KUP_IMAGE).c_str(), "r");
  // No digest equals this text, so a caller that compares against it fails instead of passing by
  // accident.
  if (pipe == nullptr) return "popen failed";
  char digest[65] = {};
  // A short read gives a shorter string, since the length returned here, not the buffer's
  // terminator, sets the result's size.
  const std::size_t got = std::fread(digest, 1, 64, pipe);
  ::pclose(pipe);
  return std::string(digest, got);
}

// Each line is checked against the schema as it is read. A file that does not exist gives no
// lines, so callers assert the count before they use lines[0]. getline drops the newline and also
// returns a last line that lacks one, so a test that cares about the final newline must look at
// the raw text.
std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    ExpectValidReportLine(line);
    lines.push_back(line);
  }
  return lines;
}

// What kup-flash --version says of itself.
std::string Version() {
  const Ran version = RunToEnd(KUP_FLASH, {"--version"});
  // Takes what stands between the first space and the end of the first line: in "kup-flash
  // 1.2.3\n" the space is at 9 and the newline at 15, so 5 characters are taken from 10 on.
  return version.out.substr(version.out.find(' ') + 1, version.out.find('\n') - version.out.find(' ') - 1);
}

// The machine's name as the report spells it: in small letters.
std::string Host() {
  char name[256] = {};
  // One byte less than the buffer keeps the last zero in place, because a name cut to fit need not
  // come back terminated.
  gethostname(name, sizeof name - 1);
  std::string host = name;
  // tolower is undefined for a negative char, hence the step through unsigned char.
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

// One kup-sim on its pty and one kup-flash aimed at it as COM1, appending to report.
struct FlashRun {
  // The whole run happens in the constructor: when it returns, kup-flash has ended and the members
  // hold its results. Tests therefore only read the fields, and a fresh object is needed for each
  // run.
  FlashRun(const std::vector<std::string>& simArgs, std::vector<std::string> flashArgs) {
    std::vector<std::string> args = {"--power-delay", "50"};
    args.insert(args.end(), simArgs.begin(), simArgs.end());
    Spawn sim(KUP_SIM, args);
    // The simulator's first line is the path of its pty. It has to be read before kup-flash
    // starts, because KUP_COM1 is set from it.
    port = sim.ReadLine();
    const Ran flash = RunToEnd(KUP_FLASH, flashArgs, {{"KUP_COM1", port}});
    code = flash.code;
    out = flash.out;
    err = flash.err;
    // The simulator's own status is dropped: with a fault injected the verdict under test is
    // kup-flash's, kept in code.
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
  // The chips that chipsErased must list, in this order; empty where the update stopped before any
  // erase.
  std::vector<int> chips;
  // The block records that were acknowledged before the run ended, not the number sent.
  int records;
  const char* message;
};

TEST(KupFlashReport, AnUpdateAppendsOneLineThatSaysWhatHappened) {
  const ShippedImageFacts& image = ShippedImage();
  // The counts follow from where the refusal falls. A refused security code comes before any erase
  // or data, so there are no chips and 0 records. A refusal at FirstDataRecord() + 2 comes after
  // every chip is erased and two data records are acknowledged, so all chips are listed and the
  // count is 2.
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
    // Exactly one line: the directory is new for each case, so anything more would come from this
    // one run.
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
    // An empty vector becomes an empty JSON array, so a run that erased nothing must report [] and
    // not null.
    EXPECT_EQ(record.at("chipsErased"), json(c.chips));
    EXPECT_EQ(record.at("recordsAcknowledged"), c.records);
    EXPECT_EQ(record.at("exitStatus"), c.status);
    EXPECT_EQ(record.at("result"), c.result);
    EXPECT_EQ(record.at("message"), c.message);
    EXPECT_EQ(record.at("schema"), "kup-flash/update/2");
    EXPECT_EQ(record.at("program"), json({{"name", "kup-flash"}, {"version", Version()}}));
    EXPECT_EQ(record.at("station"), Host()) << "the host, where no --station-name names the station";
    // The search goes over the raw line rather than chosen fields, so a secret is found wherever
    // in the record it turns up.
    for (const std::string& secret : secrets) EXPECT_EQ(lines[0].find(secret), std::string::npos);
  }
}

// The reason a dashboard counts, and the system's text where a call failed; the dialogue's
// own words stay in message.
TEST(KupFlashReport, EachFailureHasAReasonFromTheClosedSet) {
  struct Case {
    const char* name;
    std::vector<std::string> fault;  // kup-sim options
    std::vector<std::string> flash;  // kup-flash options besides the report
    int status;
    // Held as json so that nullptr stands for a JSON null and compares unequal to an empty string.
    json reason;
    json systemError;
    const char* message;
  };
  const std::string dataRecord = std::to_string(ShippedImage().FirstDataRecord() + 3);
  // Three of these failures share the message "Hardware antwortet nicht !.", and only the reason
  // tells a missing power-up, a late answer and a lost device apart. systemError is set just where
  // a system call failed. A port that could not be opened still gets its line, with status 3.
  const Case cases[] = {
      {"updated", {}, {}, 0, nullptr, nullptr, ""},
      {"no power-up (100 s at 1 ms a tick)",
       {"--fault", "silent"},
       {"--tick-ms", "1"},
       1,
       "no-power-up",
       nullptr,
       "Hardware antwortet nicht !."},
      {"the identification byte wrong",
       {"--fault", "wrong-id=50"},
       {},
       1,
       "wrong-answer",
       nullptr,
       "Hardware antwortet falsch !."},
      {"a data record answered late",
       {"--fault", "delay-at=" + dataRecord + ":1500"},
       {"--tick-ms", "20"},
       1,
       "no-answer",
       nullptr,
       "Hardware antwortet nicht !."},
      {"the device goes away",
       {"--fault", "hangup-at=" + dataRecord},
       {"--tick-ms", "20"},
       1,
       "io-error",
       "Input/output error",
       "Hardware antwortet nicht !."},
      {"a port that is not there",
       {},
       {"--port", "/dev/kup-test-no-such-port"},
       3,
       "port-not-opened",
       "No such file or directory",
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string report = dir / "updates.jsonl";
    std::vector<std::string> args = {"--quiet", "--report", report};
    args.insert(args.end(), c.flash.begin(), c.flash.end());
    const FlashRun run(c.fault, args);
    EXPECT_EQ(run.code, c.status) << run.err;
    const auto lines = FileLines(report);
    ASSERT_EQ(lines.size(), 1u) << ReadAll(report);
    const json record = json::parse(lines[0]);
    EXPECT_EQ(record.at("reason"), c.reason);
    EXPECT_EQ(record.at("systemError"), c.systemError);
    EXPECT_EQ(record.at("message"), c.message);
  }
}

TEST(KupFlashReport, TheStationIsTheOneNamed) {
  TempDir dir;
  const std::string report = dir / "updates.jsonl";
  const FlashRun run({}, {"--quiet", "--report", report, "--station-name", "Line 3 / bench 2"});
  EXPECT_EQ(run.code, 0) << run.err;
  const auto lines = FileLines(report);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(json::parse(lines[0]).at("station"), "Line 3 / bench 2");
  // A control character and an empty name are usage errors, status 2, and the message must name
  // the option.
  for (const char* bad : {"a\tb", ""}) {
    const Ran refused = RunToEnd(KUP_FLASH, {"--station-name", bad, "--simulate"});
    EXPECT_EQ(refused.code, 2) << bad;
    EXPECT_THAT(refused.err, HasSubstr("--station-name"));
  }
}

// The image the line was set up for, by its digest: another is refused before anything is
// sent, as a damaged one is, for one port and for a gang; a digest that is no digest is a
// usage error.
TEST(KupFlashReport, AnImageThatIsNotTheOneExpectedIsRefused) {
  const std::string digest = ImageSha256();
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string other = digest;
  // Changing one digit to another hex digit keeps the length and form valid, so this digest is
  // refused for its value and not as a usage error.
  other[0] = other[0] == '0' ? '1' : '0';
  struct Case {
    const char* name;
    std::string expect;
    std::vector<std::string> more;
    int status;
  };
  // Each malformed digest breaks one rule only: substr(1) leaves 63 digits, and "g" in front of
  // those makes 64 characters again with one that is no hex digit. The gang case adds COM2 to show
  // that the check comes before any port is used.
  const Case cases[] = {
      {"the image's digest", digest, {}, 0},  {"in upper case", upper, {}, 0},
      {"another image's", other, {}, 4},      {"another image's, a gang", other, {"--port", "COM2"}, 4},
      {"too short", digest.substr(1), {}, 2}, {"not hex", "g" + digest.substr(1), {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string report = dir / "updates.jsonl";
    std::vector<std::string> args = {"--quiet", "--report", report, "--expect-sha256", c.expect};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const FlashRun run({"--expect-image", KUP_IMAGE}, args);
    EXPECT_EQ(run.code, c.status) << run.err;
    if (c.status == 4) {
      EXPECT_THAT(run.err, HasSubstr("kup-flash: the image is not the one expected: its SHA-256 is " + digest +
                                     ", not " + other + "; nothing was sent\n"));
    }
    if (c.status == 2) {
      EXPECT_THAT(run.err, HasSubstr("--expect-sha256 takes 64 hex digits"));
    }
    // A refusal, whether status 4 or 2, must not even create the report file.
    EXPECT_EQ(std::filesystem::exists(report), c.status == 0);
  }
}

// Both updaters open the same report and finish at about the same time, so their lines may come in
// either order. They are collected by port name, and a line torn by the other would fail the
// schema check or the parse.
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
  // The same unwritable report is tried with a good update and a failed one: 5 is given only when
  // the update itself succeeded, otherwise the device's status 1 is kept.
  const std::pair<std::vector<std::string>, int> cases[] = {{{}, 5}, {{"--fault", "nak-at=1"}, 1}};
  for (const auto& [fault, status] : cases) {
    TempDir dir;
    // A directory cannot be opened for writing even by root, so the failure does not depend on who
    // runs the test.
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
    // The result is not looked at, as these commands end with different statuses; what counts is
    // that --report alone creates no file.
    RunToEnd(KUP_FLASH, args);
    EXPECT_FALSE(std::filesystem::exists(report)) << command.front();
  }
}

TEST(KupFlashReport, ListPortsAsJsonNamesThePtyBehindACom) {
  // No update runs here: the simulator only supplies a pty for KUP_COM4 to name.
  Spawn sim(KUP_SIM, {"--fault", "silent"});
  const std::string port = sim.ReadLine();
  const Ran list = RunToEnd(KUP_FLASH, {"--list-ports", "--json"}, {{"KUP_COM4", port}});
  EXPECT_EQ(list.code, 0) << list.err;
  const json ports = json::parse(list.out);
  ASSERT_TRUE(ports.is_array());
  const json* named = nullptr;
  // The machine's real ports may be listed too, so the types are checked for every entry and the
  // pty is picked out by its device path.
  for (const json& entry : ports) {
    ASSERT_TRUE(entry.at("device").is_string());
    ASSERT_TRUE(entry.at("comName").is_string() || entry.at("comName").is_null());
    ASSERT_TRUE(entry.at("description").is_string());
    ASSERT_TRUE(entry.at("usb").is_object() || entry.at("usb").is_null());
    // Points into ports, which outlives the loop, so the entry can still be read after it.
    if (entry.at("device") == port) named = &entry;
  }
  ASSERT_NE(named, nullptr) << list.out;
  EXPECT_EQ(named->at("comName"), "COM4");
  EXPECT_EQ(named->at("description"), "named by KUP_COM4");
  EXPECT_TRUE(named->at("usb").is_null());
}

}  // namespace
}  // namespace kup::test
