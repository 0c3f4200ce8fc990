// kup-flash's JSON: a record of an update per line, and the port list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>

#include "PortList.h"
#include "ReportSchema.h"
#include "SecretSpellings.h"
#include "line/ShiftSummary.h"
#include "record/Reason.h"
#include "record/ReportWriter.h"
#include "single/Report.h"
#include "TempDir.h"
#include "update/LoaderSettings.h"

namespace kup::flash {
namespace {

using nlohmann::json;
using test::SecretSpellings;
using ::testing::HasSubstr;
using namespace std::chrono;

PortOutcome Failed() {
  PortOutcome outcome;
  outcome.port = "COM2";
  outcome.device = "/dev/ttyUSB1";
  outcome.exitCode = DeviceFailed;
  outcome.message = "Hardware antwortet falsch !.";
  outcome.reason = Reason::WrongAnswer;
  outcome.systemError = "Input/output error";
  outcome.chipsErased = 0x06;
  outcome.recordsAcknowledged = 17;
  outcome.start = sys_days{2026y / 12 / 16} + 16h + 15min + 56s + 250ms;
  outcome.seconds = 3.14159;
  return outcome;
}

PortOutcome Succeeded() {
  PortOutcome outcome;
  outcome.port = "/dev/ttyACM0";
  outcome.device = "/dev/ttyACM0";
  outcome.exitCode = Updated;
  outcome.chipsErased = 0xFE;
  outcome.recordsAcknowledged = 1234;
  outcome.start = sys_days{2025y / 1 / 2};
  outcome.seconds = 95.5;
  return outcome;
}

FlashImage Embedded() {
  FlashImage image;
  image.blockRecords = 1234;
  image.chipMask = 0x0E;
  return image;
}

FlashImage FromFile() {
  FlashImage image;
  image.path = "/srv/fw/korvald-2.41.hex";
  image.sha256 = std::string(64, 'a');
  image.blockRecords = 300;
  image.chipMask = 0x02;
  return image;
}

const platform::UsbAdapter Ftdi{"0403", "6001", "FTDI", "FT232R USB UART", "A10KX3QZ"};

json Parse(const std::string& line) {
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
  return json::parse(line);
}

TEST(UpdateRecord, CarriesEveryFieldWithItsType) {
  struct Case {
    const char* name;
    PortOutcome outcome;
    FlashImage image;
    UpdatePlace place;
    const char* start;
    double seconds;
    const char* result;
    std::vector<int> chips;
    json reason;
    json systemError;
  };
  const Case cases[] = {
      {"failed, file image, USB adapter",
       Failed(),
       FromFile(),
       {"line-3", Ftdi, "station 7"},
       "2026-12-16T16:15:56.250Z",
       3.142,
       "device failed",
       {1, 2},
       "wrong-answer",
       "Input/output error"},
      {"updated, embedded image, no adapter",
       Succeeded(),
       Embedded(),
       {"line-4", {}, ""},
       "2025-01-02T00:00:00.000Z",
       95.5,
       "updated",
       {1, 2, 3, 4, 5, 6, 7},
       nullptr,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = UpdateRecordLine(c.outcome, c.image, c.place);
    test::ExpectValidReportLine(line);
    const json record = Parse(line);
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record.at("schema"), "kup-flash/update/2");
    EXPECT_EQ(record.at("program").at("name"), "kup-flash");
    EXPECT_THAT(record.at("program").at("version").get<std::string>(), ::testing::MatchesRegex("[0-9]+\\.[0-9]+.*"));
    if (c.place.station.empty()) {
      EXPECT_TRUE(record.at("station").is_null());
    } else {
      EXPECT_EQ(record.at("station"), c.place.station);
    }
    EXPECT_EQ(record.at("reason"), c.reason);
    EXPECT_EQ(record.at("systemError"), c.systemError);
    EXPECT_EQ(record.at("start"), c.start);
    ASSERT_TRUE(record.at("seconds").is_number());
    EXPECT_DOUBLE_EQ(record.at("seconds").get<double>(), c.seconds);
    EXPECT_EQ(record.at("host"), c.place.host);
    EXPECT_EQ(record.at("port"), c.outcome.port);
    EXPECT_EQ(record.at("device"), c.outcome.device);
    const json& usb = record.at("usb");
    if (c.place.usb.Known()) {
      EXPECT_EQ(usb, json({{"vendorId", "0403"},
                           {"productId", "6001"},
                           {"manufacturer", "FTDI"},
                           {"product", "FT232R USB UART"},
                           {"serial", "A10KX3QZ"}}));
    } else {
      EXPECT_TRUE(usb.is_null());
    }
    const json& image = record.at("image");
    EXPECT_EQ(image.at("embedded"), c.image.path.empty());
    if (c.image.path.empty()) {
      EXPECT_TRUE(image.at("path").is_null());
    } else {
      EXPECT_EQ(image.at("path"), c.image.path);
    }
    if (c.image.sha256.empty()) {
      EXPECT_TRUE(image.at("sha256").is_null());
    } else {
      EXPECT_EQ(image.at("sha256"), c.image.sha256);
    }
    EXPECT_TRUE(image.at("blockRecords").is_number_integer());
    EXPECT_EQ(image.at("blockRecords"), c.image.blockRecords);
    EXPECT_EQ(image.at("chipMask"), c.image.chipMask);
    EXPECT_EQ(record.at("chipsErased"), json(c.chips));
    EXPECT_TRUE(record.at("recordsAcknowledged").is_number_integer());
    EXPECT_EQ(record.at("recordsAcknowledged"), c.outcome.recordsAcknowledged);
    EXPECT_TRUE(record.at("exitStatus").is_number_integer());
    EXPECT_EQ(record.at("exitStatus"), c.outcome.exitCode);
    EXPECT_EQ(record.at("result"), c.result);
    EXPECT_EQ(record.at("message"), c.outcome.message);
  }
}

TEST(UpdateRecord, UnknownHostAndDeviceAreNull) {
  PortOutcome outcome = Failed();
  outcome.device.clear();
  const json record = Parse(UpdateRecordLine(outcome, Embedded(), {}));
  EXPECT_TRUE(record.at("host").is_null());
  EXPECT_TRUE(record.at("device").is_null());
  EXPECT_TRUE(record.at("usb").is_null());
}

TEST(UpdateRecord, TimesAreUtcToTheMillisecondWithAZ) {
  const std::pair<system_clock::time_point, const char*> cases[] = {
      {system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
      {sys_days{2024y / 2 / 29} + 23h + 59min + 59s + 999ms, "2024-02-29T23:59:59.999Z"},
      // Cut, never rounded up into the next second.
      {sys_days{2024y / 12 / 31} + 23h + 59min + 59s + 999999us, "2024-12-31T23:59:59.999Z"},
      {sys_days{2031y / 7 / 4} + 8h + 5min + 3s + 7ms, "2031-07-04T08:05:03.007Z"},
  };
  for (const auto& [time, text] : cases) EXPECT_EQ(UtcTimestamp(time), text);
}

TEST(UpdateRecord, ChipsErasedListsTheAcknowledgedChipsInOrder) {
  const std::pair<std::uint16_t, std::vector<int>> cases[] = {
      {0x00, {}}, {0x02, {1}}, {0x0E, {1, 2, 3}}, {0x90, {4, 7}}, {0xFE, {1, 2, 3, 4, 5, 6, 7}}};
  for (const auto& [mask, chips] : cases) {
    PortOutcome outcome = Failed();
    outcome.chipsErased = mask;
    const json record = Parse(UpdateRecordLine(outcome, Embedded(), {}));
    ASSERT_TRUE(record.at("chipsErased").is_array());
    EXPECT_EQ(record.at("chipsErased"), json(chips)) << "mask " << mask;
  }
}

TEST(UpdateRecord, TextsThatAreNotUtf8OrSpanLinesStayOneParsableLine) {
  PortOutcome outcome = Failed();
  outcome.message = "Fehler: \xE4\xFC\n  L\xC3\xB6sche 4 interne Speicher";
  outcome.device = "/dev/tty\xFF";
  const json record = Parse(UpdateRecordLine(outcome, FromFile(), {"h\xC0st", Ftdi, "st\xC0tion"}));
  EXPECT_THAT(record.at("message").get<std::string>(), HasSubstr("\n  L\xC3\xB6sche 4 interne Speicher"));
}

TEST(UpdateRecord, NeverHoldsTheSecurityCodeOrTheErasePayload) {
  const auto spellings = SecretSpellings();
  ASSERT_FALSE(spellings.empty());
  for (const PortOutcome& outcome : {Failed(), Succeeded()}) {
    for (const FlashImage& image : {Embedded(), FromFile()}) {
      const std::string line = UpdateRecordLine(outcome, image, {"line-3", Ftdi, "line-3"});
      for (const std::string& secret : spellings) {
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
      }
    }
  }
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the report's writer said, by port.
struct WriterSaid {
  std::mutex lock;
  std::vector<std::pair<std::size_t, std::string>> texts;
  ReportWriter::Say Sink() {
    return [this](std::size_t port, const std::string& text) {
      const std::lock_guard<std::mutex> guard(lock);
      texts.emplace_back(port, text);
    };
  }
};

TEST(ReportWriter, WritesEveryLineInTheOrderQueued) {
  test::TempDir dir;
  const std::string path = dir / "updates.jsonl";
  WriterSaid said;
  ReportWriter writer(path, said.Sink());
  std::vector<std::size_t> tickets;
  for (int n = 0; n < 50; ++n) tickets.push_back(writer.Write("{\"n\":" + std::to_string(n) + "}\n", "line"));
  writer.Finish();
  std::string expected;
  for (int n = 0; n < 50; ++n) expected += "{\"n\":" + std::to_string(n) + "}\n";
  EXPECT_EQ(Contents(path), expected);
  for (const std::size_t ticket : tickets) EXPECT_EQ(writer.Failure(ticket), "");
  EXPECT_EQ(writer.NotWritten(), 0u);
  EXPECT_EQ(writer.CountText(), "");
  EXPECT_TRUE(said.texts.empty());
}

// Opened once: the path swapped for a link elsewhere takes nothing, the file opened keeps
// every line.
TEST(ReportWriter, APathReplacedAfterTheOpenIsNotFollowed) {
  test::TempDir dir;
  const std::string path = dir / "updates.jsonl";
  const std::string other = dir / "other";
  std::ofstream(other) << "other\n";
  WriterSaid said;
  ReportWriter writer(path, said.Sink());
  writer.Write("{\"n\":1}\n", "line 1");
  writer.Finish();
  std::filesystem::rename(path, dir / "kept.jsonl");
  std::filesystem::create_symlink(other, path);
  writer.Write("{\"n\":2}\n", "line 2");
  writer.Finish();
  EXPECT_EQ(Contents(dir / "kept.jsonl"), "{\"n\":1}\n{\"n\":2}\n");
  EXPECT_EQ(Contents(other), "other\n");
}

// A report that cannot be opened fails every line; said once, with the port it is of, and
// counted. Only an update that succeeded changes its status.
TEST(ReportWriter, AReportThatCannotBeWrittenIsSaidOnceAndCounted) {
  test::TempDir dir;
  const std::string path = dir.Path().string();  // a directory
  WriterSaid said;
  ReportWriter writer(path, said.Sink());
  const std::size_t first = writer.Write(UpdateRecordLine(Succeeded(), Embedded(), {}), RecordName(Succeeded()), 3);
  const std::size_t second = writer.Write(UpdateRecordLine(Failed(), Embedded(), {}), RecordName(Failed()), 4);
  writer.Finish();
  ASSERT_EQ(said.texts.size(), 1u);
  EXPECT_EQ(said.texts[0].first, 3u);
  EXPECT_EQ(said.texts[0].second, path + ": the report of /dev/ttyACM0 was not written: Is a directory");
  EXPECT_THAT(writer.Failure(second), ::testing::StartsWith(path + ": the report of COM2 was not written: "));
  EXPECT_EQ(writer.NotWritten(), 2u);
  EXPECT_EQ(writer.CountText(), path + ": 2 of 2 report lines were not written");
  EXPECT_EQ(StatusWithRecord(Succeeded(), writer.Failure(first)), ReportFailed);
  EXPECT_EQ(StatusWithRecord(Failed(), writer.Failure(second)), DeviceFailed);
  EXPECT_EQ(StatusWithRecord(Succeeded(), ""), Updated);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  EXPECT_STREQ(ResultName(ReportFailed), "report not written");
}

// A spell of failures is said once; a line written ends it, and the next failure is said.
TEST(ReportWriter, AFileThatComesBackEndsTheSpell) {
  test::TempDir dir;
  const std::string path = dir / "r.jsonl";
  WriterSaid said;
  ReportWriter writer(path, said.Sink());
  // A line cut short by the file-size limit is not written, and cut back.
  const rlimit before = [] {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    return limit;
  }();
  const std::string line = "{\"n\":1}\n";
  writer.Write(line, "line 1");
  writer.Finish();
  signal(SIGXFSZ, SIG_IGN);
  const rlimit tight = {line.size(), before.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  writer.Write(line, "line 2");
  writer.Write(line, "line 3");
  writer.Finish();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  writer.Write(line, "line 4");
  writer.Finish();
  EXPECT_EQ(Contents(path), line + line);
  ASSERT_EQ(said.texts.size(), 1u);
  EXPECT_EQ(said.texts[0].second, path + ": line 2 was not written: File too large");
  EXPECT_EQ(writer.CountText(), path + ": 2 of 4 report lines were not written");
}

TEST(Reason, TheNamesAreTheSchemasAndEachStandsForItsReason) {
  std::vector<std::string> names;
  for (const Reason reason : FailureReasons()) {
    const auto name = ReasonName(reason);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(ReasonNamed(*name), reason);
    names.push_back(*name);
  }
  EXPECT_FALSE(ReasonName(Reason::None).has_value());
  EXPECT_FALSE(ReasonNamed("none").has_value());
  EXPECT_FALSE(ReasonNamed("").has_value());
  EXPECT_EQ(json(names), test::ReportLineSchema().at("$defs").at("reason").at("enum"));
}

PortOutcome ShiftRun(int exitCode, Reason reason) {
  PortOutcome run = exitCode == Updated ? Succeeded() : Failed();
  run.exitCode = exitCode;
  run.reason = reason;
  return run;
}

TEST(ShiftSummary, CountsTheDevicesTheirYieldAndTheFailuresByReason) {
  const auto start = sys_days{2027y / 1 / 4} + 8h;
  const std::vector<PortOutcome> runs = {
      ShiftRun(Updated, Reason::None),          ShiftRun(Updated, Reason::None),
      ShiftRun(ReportFailed, Reason::None),     ShiftRun(DeviceFailed, Reason::NoAnswer),
      ShiftRun(DeviceFailed, Reason::NoAnswer), ShiftRun(DeviceFailed, Reason::IoError),
      ShiftRun(Cancelled, Reason::Cancelled),   ShiftRun(Updated, Reason::None),
  };
  ShiftSummary summary = SummarizeShift(runs, {"COM1", "COM2"}, start, start + 2h, 7200);
  summary.linesNotWritten = 1;
  EXPECT_EQ(summary.devices, 8);
  EXPECT_EQ(summary.good, 4);
  EXPECT_EQ(summary.failed, 4);
  EXPECT_EQ(summary.failures,
            (std::map<Reason, int>{{Reason::NoAnswer, 2}, {Reason::IoError, 1}, {Reason::Cancelled, 1}}));
  EXPECT_DOUBLE_EQ(Yield(summary), 0.5);
  EXPECT_DOUBLE_EQ(DevicesPerHour(summary), 4.0);
  EXPECT_EQ(ShiftSummaryText(summary),
            "shift: 8 devices in 2:00:00, 4 good, 4 failed, yield 50.0 %, 4.0 devices per hour\n"
            "failures: no-answer 2 io-error 1 cancelled 1\n"
            "report lines not written: 1\n");
  const std::string line = ShiftSummaryLine(summary, "line 3");
  test::ExpectValidReportLine(line);
  const json record = Parse(line);
  EXPECT_EQ(record.at("schema"), "kup-flash/summary/1");
  EXPECT_EQ(record.at("station"), "line 3");
  EXPECT_EQ(record.at("start"), "2027-01-04T08:00:00.000Z");
  EXPECT_EQ(record.at("end"), "2027-01-04T10:00:00.000Z");
  EXPECT_EQ(record.at("ports"), json({"COM1", "COM2"}));
  EXPECT_EQ(record.at("devices"), 8);
  EXPECT_EQ(record.at("good"), 4);
  EXPECT_EQ(record.at("failed"), 4);
  EXPECT_EQ(record.at("yield"), 0.5);
  EXPECT_EQ(record.at("devicesPerHour"), 4.0);
  EXPECT_EQ(record.at("failuresByReason"), json({{"no-answer", 2}, {"io-error", 1}, {"cancelled", 1}}));
  EXPECT_EQ(record.at("linesNotWritten"), 1);
}

TEST(ShiftSummary, AShiftWithoutDevicesHasNoYield) {
  const auto start = sys_days{2027y / 1 / 4};
  const ShiftSummary summary = SummarizeShift({}, {"COM1"}, start, start, 0);
  EXPECT_EQ(ShiftSummaryText(summary), "shift: 0 devices in 0:00:00, 0 good, 0 failed\n");
  const std::string line = ShiftSummaryLine(summary, "");
  test::ExpectValidReportLine(line);
  const json record = Parse(line);
  EXPECT_TRUE(record.at("yield").is_null());
  EXPECT_TRUE(record.at("devicesPerHour").is_null());
  EXPECT_EQ(record.at("failuresByReason"), json::object());
}

TEST(PortList, IsAnArrayWithAnObjectPerPort) {
  const std::vector<platform::SerialPortInfo> ports = {
      {"/dev/ttyUSB0", "USB 0403:6001 FTDI FT232R USB UART", "COM3", Ftdi,
       platform::PortTarget{"/dev/serial/by-id/usb-FTDI-if00", platform::PortSource::UserFile,
                            "/home/op/.config/kup/ports.conf"}},
      {"/dev/ttyS4", "serial8250", "", {}, std::nullopt},
      {"/dev/pts/7",
       "named by KUP_COM2",
       "COM2",
       {"1a86", "7523", "", "", ""},
       platform::PortTarget{"/dev/pts/7", platform::PortSource::Environment, "KUP_COM2"}},
  };
  const json list = Parse(PortListJson(ports));
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], json({{"device", "/dev/ttyUSB0"},
                           {"comName", "COM3"},
                           {"description", "USB 0403:6001 FTDI FT232R USB UART"},
                           {"usb",
                            {{"vendorId", "0403"},
                             {"productId", "6001"},
                             {"manufacturer", "FTDI"},
                             {"product", "FT232R USB UART"},
                             {"serial", "A10KX3QZ"}}},
                           {"mapping",
                            {{"device", "/dev/serial/by-id/usb-FTDI-if00"},
                             {"source", "user file"},
                             {"from", "/home/op/.config/kup/ports.conf"}}}}));
  EXPECT_TRUE(list[1].at("comName").is_null());
  EXPECT_TRUE(list[1].at("usb").is_null());
  EXPECT_EQ(list[1].at("description"), "serial8250");
  EXPECT_TRUE(list[1].at("mapping").is_null());
  EXPECT_EQ(list[2].at("comName"), "COM2");
  EXPECT_EQ(list[2].at("mapping"), json({{"device", "/dev/pts/7"}, {"source", "environment"}, {"from", "KUP_COM2"}}));
  EXPECT_EQ(list[2].at("usb").at("vendorId"), "1a86");
  EXPECT_TRUE(list[2].at("usb").at("serial").is_null());
  EXPECT_EQ(Parse(PortListJson({})), json::array());
}

// What a COMn stands for and from where, in each of the sources.
TEST(PortList, TextSaysWhereEachComLeads) {
  using platform::PortSource;
  using platform::PortTarget;
  const std::vector<platform::SerialPortInfo> ports = {
      {"/dev/ttyS0", "serial8250", "COM1", {}, PortTarget{"/dev/ttyS0", PortSource::Default, ""}},
      {"/dev/ttyUSB0", "USB 0403:6001 FTDI", "COM2", Ftdi,
       PortTarget{"/dev/serial/by-id/usb-FTDI-if00", PortSource::UserFile, "/home/op/.config/kup/ports.conf"}},
      {"/dev/ttyACM0",
       "cdc_acm",
       "COM3",
       {},
       PortTarget{"/dev/ttyACM0", PortSource::SystemFile, "/etc/kup/ports.conf"}},
      {"/dev/pts/7", "named by KUP_COM4", "COM4", {}, PortTarget{"/dev/pts/7", PortSource::Environment, "KUP_COM4"}},
      {"/dev/ttyS4", "serial8250", "", {}, std::nullopt},
  };
  EXPECT_EQ(PortListText(ports),
            "COM1  /dev/ttyS0           serial8250  [COM1=/dev/ttyS0 by default]\n"
            "COM2  /dev/ttyUSB0         USB 0403:6001 FTDI  [COM2=/dev/serial/by-id/usb-FTDI-if00 from the user file "
            "/home/op/.config/kup/ports.conf]\n"
            "COM3  /dev/ttyACM0         cdc_acm  [COM3=/dev/ttyACM0 from the system file /etc/kup/ports.conf]\n"
            "COM4  /dev/pts/7           named by KUP_COM4  [COM4=/dev/pts/7 from the environment, KUP_COM4]\n"
            "-     /dev/ttyS4           serial8250\n");
  EXPECT_EQ(PortListText({}), "no serial devices found\n");
  // A name past COM9 widens the column for every row.
  const std::vector<platform::SerialPortInfo> wide = {
      {"/dev/ttyS0", "serial8250", "COM1", {}, std::nullopt},
      {"/dev/ttyUSB3", "named by KUP_COM256", "COM256", {}, std::nullopt},
  };
  EXPECT_EQ(PortListText(wide),
            "COM1    /dev/ttyS0           serial8250\n"
            "COM256  /dev/ttyUSB3         named by KUP_COM256\n");
}

}  // namespace
}  // namespace kup::flash
