// kup-flash's JSON: a record of an update per line, and the port list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <span>
#include <sstream>

#include "PortList.h"
#include "ReportSchema.h"
#include "SecretSpellings.h"
#include "line/ShiftSummary.h"
#include "record/Reason.h"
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

// The message stays empty, and the record must carry it as an empty string, not as null. Midnight
// exactly makes sure that zero hours and zero milliseconds are still written in full.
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

// An image without a path is what the record calls embedded; its path and hash are then null.
FlashImage Embedded() {
  FlashImage image;
  image.blockRecords = 1234;
  image.chipMask = 0x0E;
  return image;
}

// The mask differs from the chips erased in Failed(), 0x02 against 0x06, and 300 block records
// from its 17 acknowledged, so a record that swaps the image's values with the outcome's is
// noticed.
FlashImage FromFile() {
  FlashImage image;
  image.path = "/srv/fw/korvald-2.41.hex";
  image.sha256 = std::string(64, 'a');
  image.blockRecords = 300;
  image.chipMask = 0x02;
  return image;
}

// The ids are text, so the leading zero of "0403" survives. UpdateRecord and PortList spell these
// five values out again in their expected JSON: change them together.
const platform::UsbAdapter Ftdi{"0403", "6001", "FTDI", "FT232R USB UART", "A10KX3QZ"};

// The first line end must also be the last character, which proves there is exactly one. The
// checks are EXPECT because ASSERT cannot be used in a function that returns a value. Text that is
// not JSON makes json::parse throw, which fails the calling test.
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
    const std::string version = record.at("program").at("version").get<std::string>();
    EXPECT_TRUE(std::regex_match(version, std::regex(R"([0-9]+\.[0-9]+.*)"))) << version;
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

// An empty host or device goes out as null, not as "", and an adapter nothing is known of as a
// single null instead of an object with empty fields.
TEST(UpdateRecord, UnknownHostAndDeviceAreNull) {
  PortOutcome outcome = Failed();
  outcome.device.clear();
  const json record = Parse(UpdateRecordLine(outcome, Embedded(), {}));
  EXPECT_TRUE(record.at("host").is_null());
  EXPECT_TRUE(record.at("device").is_null());
  EXPECT_TRUE(record.at("usb").is_null());
}

TEST(UpdateRecord, TimesAreUtcToTheMillisecondWithAZ) {
  // The cases cover the clock's epoch, a leap day, the last instant of a year and the padding of
  // small values, where 7 ms must read .007. Rounding 59.999999 s would turn the third into the
  // first second of 2025.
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
  // Bit n stands for chip n: 0x90 is 1001 0000 in binary, bits 4 and 7, hence {4, 7}. No chip
  // erased gives an empty array, not null.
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
                             {"from", "/home/op/.config/kup/ports.conf"}}},
                           {"console", nullptr}}));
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

// Windows' ports as the device manager names them, one reached through the port map, one
// mapped to a port that is not there, and Linux's console, marked.
TEST(PortList, WindowsPortsAndTheConsole) {
  using platform::PortSource;
  using platform::PortTarget;
  const std::string userMap = "C:\\Users\\op\\AppData\\Roaming\\kup\\ports.conf";
  const std::vector<platform::SerialPortInfo> ports = {
      {"COM3", "Communications Port (COM3)", "COM3", {}, std::nullopt},
      {"COM7", "USB Serial Port (COM7), USB 0403:6001 FTDI FT232R USB UART, serial A50285BI", "COM1", Ftdi,
       PortTarget{"COM7", PortSource::UserFile, userMap}},
      {"COM12",
       "named by " + userMap + "; not present",
       "COM2",
       {},
       PortTarget{"COM12", PortSource::UserFile, userMap}},
      {"/dev/ttyS0",
       "serial8250",
       "COM9",
       {},
       PortTarget{"/dev/ttyS0", PortSource::Default, ""},
       "the system's console"},
  };
  EXPECT_EQ(
      PortListText(ports),
      "COM3  COM3                 Communications Port (COM3)\n"
      "COM1  COM7                 USB Serial Port (COM7), USB 0403:6001 FTDI FT232R USB UART, serial A50285BI"
      "  [COM1=COM7 from the user file " +
          userMap +
          "]\n"
          "COM2  COM12                named by " +
          userMap + "; not present  [COM2=COM12 from the user file " + userMap +
          "]\n"
          "COM9  /dev/ttyS0           serial8250  [COM9=/dev/ttyS0 by default]  [the system's console: never used "
          "as a port]\n");
  const json list = Parse(PortListJson(ports));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], json({{"device", "COM3"},
                           {"comName", "COM3"},
                           {"description", "Communications Port (COM3)"},
                           {"usb", nullptr},
                           {"mapping", nullptr},
                           {"console", nullptr}}));
  EXPECT_EQ(list[1].at("usb"), json({{"vendorId", "0403"},
                                     {"productId", "6001"},
                                     {"manufacturer", "FTDI"},
                                     {"product", "FT232R USB UART"},
                                     {"serial", "A10KX3QZ"}}));
  EXPECT_EQ(list[1].at("mapping"), json({{"device", "COM7"}, {"source", "user file"}, {"from", userMap}}));
  EXPECT_EQ(list[2].at("comName"), "COM2");
  EXPECT_EQ(list[3].at("console"), "the system's console");
}

// What a COMn stands for and from where, in each of the sources.
TEST(PortList, TextSaysWhereEachComLeads) {
  using platform::PortSource;
  using platform::PortTarget;
  // One port for each source, and a last one without a COM name, which is shown as "-" and gets no
  // bracket.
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
  // The device column takes 21 characters with its gap although the longest device here has 12, so
  // it is not fitted to its contents as the name column is. The description is not padded: the
  // bracket follows it after two spaces.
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
  // COM256 has six characters and a gap of two, so COM1 is followed by four spaces. A COM name
  // without a mapping gets no bracket.
  EXPECT_EQ(PortListText(wide),
            "COM1    /dev/ttyS0           serial8250\n"
            "COM256  /dev/ttyUSB3         named by KUP_COM256\n");
}

}  // namespace
}  // namespace kup::flash
