// What a gang promises the production line, tried as a careless or hostile user would: the
// members send exactly the image the parent checked, a cancel is never lost, the report never
// holds anything up and has a whole line for every port, and names that reach one thing twice
// are refused before anything is sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "FileContents.h"
#include "GangSupport.h"
#include "TempDir.h"
#include "tests/support/IntelHexText.h"

namespace kup::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

std::vector<nlohmann::json> Records(const std::string& path) {
  std::vector<nlohmann::json> records;
  for (const std::string& line : Lines(ReadAll(path))) {
    records.push_back(nlohmann::json::parse(line, nullptr, false));
    EXPECT_FALSE(records.back().is_discarded()) << "a torn line: " << line;
    ExpectValidReportLine(line);
  }
  return records;
}

// Waits until somebody has read the file to its end and closed it: the parent's image check
// has its bytes.
class ReadWatch {
 public:
  explicit ReadWatch(const std::string& path) : fd_(inotify_init1(IN_CLOEXEC)) {
    EXPECT_GE(inotify_add_watch(fd_, path.c_str(), IN_CLOSE_NOWRITE), 0) << path;
  }
  ~ReadWatch() { close(fd_); }
  void AwaitClose() {
    alignas(inotify_event) char buffer[4096];
    EXPECT_GT(read(fd_, buffer, sizeof buffer), 0);
  }

 private:
  int fd_;
};

// An Intel HEX file of a byte a record over all seven chips: some megabytes, so that the
// parent is still building and checking its image for a while after it has read the file.
std::string LargeHex() {
  using namespace image::test;
  std::string text;
  for (std::uint16_t chip = 0; chip < 7; ++chip) {
    text += Linear(chip);
    for (std::uint32_t address = 0; address < 0x10000; ++address) {
      text += Data(static_cast<std::uint16_t>(address), {static_cast<std::uint8_t>(address * 7 + chip)});
    }
  }
  return text + EndOfFile;
}

// A sound table that is not the shipped image: a device that holds it shows it was sent.
std::string OtherTable(const TempDir& dir) {
  using namespace image::test;
  WriteAll(dir / "other.hex", Data(0x0100, {1, 2, 3, 4}) + EndOfFile);
  const Ran made = RunToEnd(KUP_MKIMAGE, {"--chip-mask", "0x02", "-o", dir / "other.bin", dir / "other.hex"});
  EXPECT_EQ(made.code, 0) << made.err;
  return dir / "other.bin";
}

// kup-flash by a shell, for what Spawn does not give: another input, another folder.
std::vector<std::string> Shell(const std::string& command) { return {"-c", command}; }

TEST(GangIntegrity, MembersSendTheImageCheckedThoughTheFileIsReplacedRightAfter) {
  TempDir dir;
  const std::string image = dir / "a.bin";
  fs::copy_file(KUP_IMAGE, image);
  const std::string other = OtherTable(dir);
  const std::vector<std::string> simArgs = {"--expect-image", KUP_IMAGE};
  Sims sims({simArgs, simArgs, simArgs});
  std::vector<std::string> args = sims.PortArgs();
  args.insert(args.end(), {"--image", image, "--quiet"});
  ReadWatch watch(image);
  Spawn gang(KUP_FLASH, args, sims.Env());
  watch.AwaitClose();
  fs::rename(other, image);  // another sound image, where the checked one was

  EXPECT_EQ(gang.Wait(Hang), 0) << gang.err;
  for (std::size_t i = 0; i < sims.Size(); ++i) ExpectGoodVerdict(sims.Sim(i));
}

// A value passed on as a separate argument was read by the member as an option, and
// /dev/stdin was the member's own input.
TEST(GangIntegrity, AnImageOnStandardInputAndValuesThatLookLikeOptions) {
  struct Case {
    const char* what;
    std::string command;  // in the test's folder, "$F" kup-flash
    std::string report;   // relative to the folder
  };
  const Case cases[] = {
      {"values beginning with '-'", "exec \"$F\" --simulate 2 --quiet --image=-A.bin --report=-r.jsonl", "-r.jsonl"},
      {"the image on standard input", "exec \"$F\" --simulate 2 --quiet --image /dev/stdin --report r.jsonl < -A.bin",
       "r.jsonl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::copy_file(KUP_IMAGE, dir / "-A.bin");
    const Ran gang = RunToEnd("/bin/sh", Shell("cd \"$D\" && " + c.command), {{"F", KUP_FLASH}, {"D", dir / ""}}, Hang);
    EXPECT_EQ(gang.code, 0) << gang.err;
    const auto rows = TableRows(gang.out);
    for (const char* sim : {"sim1", "sim2"}) {
      ASSERT_TRUE(rows.count(sim)) << gang.out;
      EXPECT_THAT(rows.at(sim), HasSubstr(" updated "));
    }
    // Each simulated device under its own name, the image named as given.
    const auto records = Records(dir / c.report);
    ASSERT_EQ(records.size(), 2u);
    std::set<std::string> ports;
    for (const auto& record : records) ports.insert(record.at("port").get<std::string>());
    EXPECT_EQ(ports, (std::set<std::string>{"sim1", "sim2"}));
    for (const auto& record : records) {
      EXPECT_EQ(record.at("image").at("sha256"), records[0].at("image").at("sha256"));
      EXPECT_FALSE(record.at("image").at("embedded").get<bool>());
    }
  }
}

struct SignalCase {
  const char* name;
  int signalNumber;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class CancelWhileTheImageIsChecked : public ::testing::TestWithParam<SignalCase> {};

// The cancel comes after the parent has read the file, while it builds and checks the image:
// nothing may be sent, and every port is recorded as cancelled.
TEST_P(CancelWhileTheImageIsChecked, EndsWithNothingSentAndARecordForEveryPort) {
  TempDir dir;
  const std::string hex = dir / "big.hex";
  WriteAll(hex, LargeHex());
  const std::string report = dir / "r.jsonl";
  ReadWatch watch(hex);
  Spawn gang(KUP_FLASH, {"--simulate", "3", "--image", hex, "--chip-mask", "0xFE", "--report", report});
  watch.AwaitClose();
  gang.Signal(GetParam().signalNumber);

  EXPECT_EQ(gang.Wait(Hang), 130) << gang.err;
  EXPECT_THAT(gang.err, Not(HasSubstr("simulated device")));
  EXPECT_THAT(gang.err, Not(HasSubstr("Connect")));
  const auto rows = TableRows(gang.out);
  const auto records = Records(report);
  ASSERT_EQ(records.size(), 3u);
  for (const char* sim : {"sim1", "sim2", "sim3"}) {
    ASSERT_TRUE(rows.count(sim)) << gang.out;
    EXPECT_THAT(rows.at(sim), HasSubstr(" cancelled "));
  }
  for (const auto& record : records) {
    EXPECT_EQ(record.at("result"), "cancelled");
    EXPECT_EQ(record.at("exitStatus"), 130);
    EXPECT_EQ(record.at("recordsAcknowledged"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, CancelWhileTheImageIsChecked,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT}, SignalCase{"Terminate", SIGTERM},
                                           SignalCase{"HangUp", SIGHUP}),
                         [](const auto& c) { return std::string(c.param.name); });

// A FIFO that nobody reads would hold the open for good; the update stands, unrecorded.
TEST(GangIntegrity, AReportFifoThatNobodyReadsIsAFailedWriteNotAHang) {
  for (const char* count : {"1", "2"}) {
    SCOPED_TRACE(std::string("--simulate ") + count);
    TempDir dir;
    const std::string fifo = dir / "report.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Ran run = RunToEnd(KUP_FLASH, {"--simulate", count, "--quiet", "--report", fifo}, {}, Hang);
    EXPECT_EQ(run.code, 5) << run.err;
    EXPECT_THAT(run.err, HasSubstr(fifo + ": the report of "));
    EXPECT_THAT(run.err, HasSubstr(" was not written: nobody reads it"));
  }
}

// A reader that holds the FIFO but takes nothing: the parent waits for it, and a cancel ends
// the wait at once.
TEST(GangIntegrity, ACancelEndsTheWaitForAReportReaderThatTakesNothing) {
  TempDir dir;
  const std::string fifo = dir / "report.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  const std::string filler(4096, 'f');
  while (write(held, filler.data(), filler.size()) > 0) {
  }
  Spawn gang(KUP_FLASH, {"--simulate", "2", "--report", fifo});
  // Both updated, then the first record waits for room.
  AwaitEveryPort(gang, {"sim1", "sim2"}, "simulated device: updated correctly");
  gang.Signal(SIGTERM);
  EXPECT_EQ(gang.Wait(Hang), 5) << gang.err;
  close(held);
  EXPECT_THAT(gang.err, HasSubstr("was not written: cancelled"));
  EXPECT_THAT(gang.err, Not(HasSubstr("its reader takes nothing")));
}

// A full disk, as the process sees it (its file size limit): the line is cut back, so the
// record written next still stands on its own.
TEST(GangIntegrity, ARecordCutShortLeavesNothingBehind) {
  TempDir dir;
  const std::string report = dir / "r.jsonl";
  Sims sims({{"--runs", "3", "--expect-image", KUP_IMAGE}});
  const std::vector<std::string> update = {KUP_FLASH, "--port", "COM1", "--quiet", "--report", report};
  const Ran first = RunToEnd(update[0], {update.begin() + 1, update.end()}, sims.Env(), Hang);
  ASSERT_EQ(first.code, 0) << first.err;
  const std::string before = ReadAll(report);
  std::vector<std::string> limited = {"--fsize=" + std::to_string(before.size() + 100)};
  limited.insert(limited.end(), update.begin(), update.end());
  const Ran cut = RunToEnd("/usr/bin/prlimit", limited, sims.Env(), Hang);
  EXPECT_EQ(cut.code, 5) << cut.err;
  EXPECT_THAT(cut.err, HasSubstr("was not written: only 100 of "));
  EXPECT_EQ(ReadAll(report), before);
  const Ran next = RunToEnd(update[0], {update.begin() + 1, update.end()}, sims.Env(), Hang);
  EXPECT_EQ(next.code, 0) << next.err;
  EXPECT_EQ(Records(report).size(), 2u);
  ExpectGoodVerdict(sims.Sim(0));
}

// Found before anything is sent, by what the names reach: the devices are untouched and serve
// a sound gang right after.
TEST(GangIntegrity, NamesThatReachOneThingTwiceAreUsageErrors) {
  TempDir dir;
  const std::string image = dir / "image.bin";
  fs::copy_file(KUP_IMAGE, image);
  const std::vector<std::string> simArgs = {"--expect-image", KUP_IMAGE};
  Sims sims({simArgs, simArgs});
  fs::create_symlink(sims.Path(0), dir / "com1-link");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {"the report into a port of the gang",
       {"--port", "COM1", "--port", "COM2", "--report", sims.Path(1)},
       "is the device of --port COM2"},
      {"the report over the image",
       {"--port", "COM1", "--port", "COM2", "--image", image, "--report", image},
       "is the --image file"},
      {"the report over the image, one port",
       {"--port", "COM1", "--image", image, "--report", dir / "./image.bin"},
       "is the --image file"},
      {"one device under two names", {"--port", "COM1", "--port", dir / "com1-link"}, "are the same device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ran run = RunToEnd(KUP_FLASH, c.args, sims.Env(), Hang);
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.says));
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(ReadAll(image), ReadAll(KUP_IMAGE));
  const Ran sound = RunToEnd(KUP_FLASH, {"--port", "COM1", "--port", "COM2", "--quiet"}, sims.Env(), Hang);
  EXPECT_EQ(sound.code, 0) << sound.err;
  for (std::size_t i = 0; i < sims.Size(); ++i) ExpectGoodVerdict(sims.Sim(i));
}

// The records go where one port's go: standard output, not led by a port on standard error.
TEST(GangIntegrity, AReportOnStandardOutputIsTheSameForOnePortAndMany) {
  for (const char* count : {"1", "2"}) {
    SCOPED_TRACE(std::string("--simulate ") + count);
    const Ran run = RunToEnd(KUP_FLASH, {"--simulate", count, "--quiet", "--report", "/dev/stdout"}, {}, Hang);
    EXPECT_EQ(run.code, 0) << run.err;
    int records = 0;
    for (const std::string& line : Lines(run.out)) {
      if (line.rfind("{\"schema\":\"kup-flash/update/", 0) == 0) ++records;
    }
    EXPECT_EQ(records, std::stoi(count)) << run.out;
    EXPECT_THAT(run.err, Not(HasSubstr("{\"schema\":")));
  }
}

// The file the command was started from is gone while the image is checked: the members are
// the running program all the same.
TEST(GangIntegrity, MembersStartFromTheRunningProgramNotItsFile) {
  TempDir dir;
  const std::string program = dir / "kup-flash";
  fs::copy_file(KUP_FLASH, program);
  fs::copy_file(KUP_SIM, dir / "kup-sim");
  const std::string hex = dir / "big.hex";
  WriteAll(hex, LargeHex());
  ReadWatch watch(hex);
  Spawn gang(program, {"--simulate", "2", "--quiet", "--image", hex, "--chip-mask", "0xFE"});
  watch.AwaitClose();
  fs::remove(program);
  EXPECT_EQ(gang.Wait(Hang), 0) << gang.err;
  EXPECT_THAT(gang.out, Not(HasSubstr("No such file")));
}

// Too few descriptors for every member's pipes: those that could not be started say so and
// why, in the table and in the report, beside those that ran.
TEST(GangIntegrity, PortsWhoseProcessCouldNotStartAreRecordedAsNotStarted) {
  TempDir dir;
  const std::string report = dir / "r.jsonl";
  const Ran run = RunToEnd("/usr/bin/prlimit",
                           {"--nofile=10", KUP_FLASH, "--simulate", "4", "--quiet", "--report", report}, {}, Hang);
  EXPECT_NE(run.code, 0) << run.err;
  const auto rows = TableRows(run.out);
  const auto records = Records(report);
  ASSERT_EQ(records.size(), 4u) << run.err;
  int notStarted = 0;
  for (const auto& record : records) {
    const std::string port = record.at("port");
    ASSERT_TRUE(rows.count(port)) << run.out;
    if (record.at("result") != "not started") continue;
    ++notStarted;
    EXPECT_EQ(record.at("message"), "not started: Too many open files");
    EXPECT_EQ(record.at("exitStatus"), 3);
    EXPECT_THAT(rows.at(port), HasSubstr(" not started "));
    EXPECT_THAT(run.err, HasSubstr(port + ": not started: Too many open files\n"));
  }
  EXPECT_GE(notStarted, 1) << run.out;
}

TEST(GangIntegrity, AChipMaskThatLeavesDataUnerasedIsWarnedOf) {
  using namespace image::test;
  TempDir dir;
  WriteAll(dir / "b.hex", Data(0x0100, {1, 2, 3, 4}) + EndOfFile);
  const Ran run =
      RunToEnd(KUP_FLASH, {"--simulate", "--quiet", "--image", dir / "b.hex", "--chip-mask", "0"}, {}, Hang);
  EXPECT_THAT(run.err, HasSubstr("kup-flash: warning: chip 1 holds data but the chip mask does not erase it\n"));
}

}  // namespace
}  // namespace kup::test
