// The parts of a gang that need no process: a member's command line, the messages between a
// member and the parent, the display and the table at the end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "Captured.h"
#include "line/GangDisplay.h"
#include "line/MemberProtocol.h"
#include "line/MemberOutput.h"
#include "line/OutcomeTable.h"
#include "Options.h"
#include "single/ProgressDisplay.h"
#include "single/RunOutput.h"

namespace kup::flash {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Every member, parsing what it is given, must end up with the run's options but for its one
// port (or one simulated device), the member flag, and what only the parent uses: the image
// (handed over checked, so also its expected digest), the report and the station's name in it
// (the parent writes every line) and --quiet (a member always reports its progress).
TEST(MemberArguments, AMemberParsesTheRunsOwnOptionsForItsOnePort) {
  const std::vector<std::vector<std::string>> commandLines = {
      {"--port", "COM1", "--port", "COM2"},
      {"--port", "COM3", "--port", "/dev/ttyUSB0", "--clear-internal", "--quiet"},
      {"--simulate", "4", "--tick-ms", "5"},
      {"--simulate", "2", "--clear-internal", "--quiet", "--tick-ms", "7", "--report", "runs.jsonl"},
      // Every option a run takes, values with spaces and an equals sign.
      {"--port", "COM1", "--port", "COM9", "--clear-internal", "--quiet", "--image", "my fw=1.hex", "--chip-mask",
       "0x0e", "--report", "/tmp/a b/log.jsonl", "--tick-ms", "3"},
      {"--port", "COM4", "--port", "COM5", "--image", "table.bin", "--chip-mask", "0"},
      {"--station", "--port", "COM1", "--report", "s.jsonl", "--station-name", "line 3", "--expect-sha256",
       std::string(64, 'a')},
      // Values that begin like an option.
      {"--port", "COM1", "--port", "COM2", "--image=-A.bin", "--report=-r.jsonl"},
  };
  for (const auto& commandLine : commandLines) {
    SCOPED_TRACE(::testing::PrintToString(commandLine));
    Options run;
    std::string error;
    ASSERT_TRUE(ParseOptions(commandLine, run, error)) << error;
    const std::vector<std::string> ports =
        run.simulate > 0 ? std::vector<std::string>(static_cast<std::size_t>(run.simulate), "sim") : run.Ports();
    for (const std::string& port : ports) {
      Options member;
      ASSERT_TRUE(ParseOptions(MemberArguments(run, port), member, error)) << error;
      Options expected = run;
      expected.member = true;
      expected.image.clear();
      expected.chipMask.reset();
      expected.report.clear();
      expected.stationName.clear();
      expected.expectSha256.clear();
      expected.quiet = false;
      if (run.simulate > 0) {
        expected.simulate = 1;
      } else {
        expected.ports = {port};
      }
      EXPECT_TRUE(member == expected) << ::testing::PrintToString(MemberArguments(run, port));
    }
  }
}

TEST(MemberArguments, TheMemberFlagIsAcceptedButNotAdvertised) {
  Options options;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--gang-member", "--port", "COM2"}, options, error)) << error;
  EXPECT_TRUE(options.member);
  EXPECT_THAT(UsageText, Not(HasSubstr("gang-member")));
}

PortOutcome SampleOutcome() {
  PortOutcome outcome;
  outcome.port = "COM2";
  outcome.device = "/dev/pts/7";
  outcome.exitCode = DeviceFailed;
  outcome.result = "ended without a result (status 137)";
  outcome.message = "Hardware antwortet falsch !.";
  outcome.chipsErased = 0x0E;
  outcome.recordsAcknowledged = 45;
  outcome.start = std::chrono::system_clock::time_point(std::chrono::milliseconds(1765900000123));
  outcome.seconds = 12.75;
  return outcome;
}

TEST(GangProtocol, EveryMessageComesBackAsItWasSent) {
  const auto progress = ParseMemberLine(ProgressLine(539, 1079));
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->kind, MemberMessage::Kind::Progress);
  EXPECT_EQ(progress->done, 539);
  EXPECT_EQ(progress->total, 1079);

  struct TextCase {
    std::string line;
    MemberMessage::Kind kind;
    std::string text;
  };
  // German, quotes, a line end and a tab must neither break the line nor change the text.
  const TextCase texts[] = {
      {LogLine("Connect Korvald to AC !"), MemberMessage::Kind::Log, "Connect Korvald to AC !"},
      {LogLine("  Lösche 4 interne Speicher"), MemberMessage::Kind::Log, "  Lösche 4 interne Speicher"},
      {ErrorLine("Fehler: COM1 (\"/dev/x\"): No such file\tor directory"), MemberMessage::Kind::Error,
       "Fehler: COM1 (\"/dev/x\"): No such file\tor directory"},
      {ErrorLine("two\nlines"), MemberMessage::Kind::Error, "two\nlines"},
      {LogLine(""), MemberMessage::Kind::Log, ""},
  };
  for (const TextCase& c : texts) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.line.find('\n'), std::string::npos);
    const auto message = ParseMemberLine(c.line);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, c.kind);
    EXPECT_EQ(message->text, c.text);
  }

  const PortOutcome sent = SampleOutcome();
  const auto outcome = ParseMemberLine(OutcomeLine(sent));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, MemberMessage::Kind::Outcome);
  const PortOutcome& got = outcome->outcome;
  EXPECT_EQ(got.port, sent.port);
  EXPECT_EQ(got.device, sent.device);
  EXPECT_EQ(got.exitCode, sent.exitCode);
  EXPECT_EQ(got.result, sent.result);
  EXPECT_EQ(got.message, sent.message);
  EXPECT_EQ(got.chipsErased, sent.chipsErased);
  EXPECT_EQ(got.recordsAcknowledged, sent.recordsAcknowledged);
  EXPECT_EQ(got.start, sent.start);
  EXPECT_DOUBLE_EQ(got.seconds, sent.seconds);
}

// The image's header: a member takes exactly the size it gives, and nothing that is not one.
TEST(GangProtocol, TheImageHeaderGivesTheSizeAndNothingElseIsOne) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{454113}, std::size_t{64u << 20}}) {
    const std::string header = ImageHeader(size);
    ASSERT_EQ(header.back(), '\n');
    EXPECT_EQ(ParseImageHeader(header.substr(0, header.size() - 1)), size);
  }
  const std::string notHeaders[] = {
      "",
      "kup-image ",
      "kup-image -5",
      "kup-image 12x",
      "kup-image 0x10",
      "kup-image 67108865",              // beyond any image
      "kup-image 99999999999999999999",  // beyond any number
      "KUP-IMAGE 10",
      "{\"log\": \"kup-image 10\"}",
  };
  for (const std::string& line : notHeaders) EXPECT_FALSE(ParseImageHeader(line)) << line;
}

TEST(GangProtocol, BytesThatAreNoTextStillMakeOneLine) {
  const std::string line = ErrorLine("device \xff\xfe gone");
  EXPECT_EQ(line.find('\n'), std::string::npos);
  const auto message = ParseMemberLine(line);
  ASSERT_TRUE(message);
  EXPECT_THAT(message->text, HasSubstr("device "));
  EXPECT_THAT(message->text, HasSubstr(" gone"));
}

TEST(GangProtocol, ALineThatIsNoMessageIsRefused) {
  std::string truncated = OutcomeLine(SampleOutcome());
  truncated.resize(truncated.size() / 2);
  const std::string malformed[] = {
      "",
      "Segmentation fault",
      "{}",
      "[1, 2]",
      "\"log\"",
      "{\"log\": 5}",
      "{\"log\": \"abc\"",
      "{\"progress\": 3}",
      "{\"progress\": \"3\", \"total\": 10}",
      "{\"progress\": -1, \"total\": 10}",
      "{\"progress\": 1, \"total\": -10}",
      "{\"outcome\": {\"port\": \"COM1\"}}",
      "{\"outcome\": 0}",
      "{\"verdict\": \"good\"}",
      truncated,
  };
  for (const std::string& line : malformed) EXPECT_FALSE(ParseMemberLine(line)) << line;
}

PortOutcome Outcome(std::string port, std::string device, int code, int records, double seconds,
                    std::string message = {}) {
  PortOutcome outcome;
  outcome.port = std::move(port);
  outcome.device = std::move(device);
  outcome.exitCode = code;
  outcome.recordsAcknowledged = records;
  outcome.seconds = seconds;
  outcome.message = std::move(message);
  return outcome;
}

TEST(GangTable, AlignedColumnsAPortALineInTheOrderGiven) {
  const std::vector<PortOutcome> outcomes = {
      Outcome("COM1", "/dev/pts/3", Updated, 1079, 93.04),
      Outcome("/dev/ttyUSB12", "/dev/ttyUSB12", DeviceFailed, 45, 7.96, "Hardware antwortet falsch !."),
      Outcome("COM3", "", Cancelled, 0, 0.5, "cancelled"),
      Outcome("COM4", "", 137, 0, 1, "ended without a result (status 137)"),
  };
  EXPECT_EQ(OutcomeTable(outcomes),
            "port           device         result         records  seconds  message\n"
            "COM1           /dev/pts/3     updated           1079     93.0\n"
            "/dev/ttyUSB12  /dev/ttyUSB12  device failed       45      8.0  Hardware antwortet falsch !.\n"
            "COM3           -              cancelled            0      0.5  cancelled\n"
            "COM4           -              failed               0      1.0  ended without a result (status 137)\n");
}

// A column is as wide as the terminal shows its text: "ä" is one column in two bytes, "端" two
// columns in three, an "e" with a combining accent one column in three bytes.
TEST(GangTable, ColumnsAlignAsTheTerminalShowsTheText) {
  const std::vector<PortOutcome> outcomes = {
      Outcome("Gerät", "/dev/ttyé", Updated, 1079, 93.04),
      Outcome("端口3", "", DeviceFailed, 45, 7.96, "Hardware antwortet falsch !."),
      Outcome("COM4", "/dev/cafe\u0301", Cancelled, 0, 0.5, "abgebrochen"),
  };
  EXPECT_EQ(OutcomeTable(outcomes),
            "port   device     result         records  seconds  message\n"
            "Gerät  /dev/ttyé  updated           1079     93.0\n"
            "端口3  -          device failed       45      8.0  Hardware antwortet falsch !.\n"
            "COM4   /dev/cafe\u0301  cancelled            0      0.5  abgebrochen\n");
}

// A line end, a tab or an escape in a cell would break the table or drive the terminal: each
// is shown written out, and the columns line up by what is shown.
TEST(GangTable, ControlCharactersAreShownWrittenOut) {
  const std::vector<PortOutcome> outcomes = {
      Outcome("COM\n1", "/dev/tty\tX", DeviceFailed, 3, 1.0, "Zeile 1\nZeile 2\x1b[2J\r"),
      Outcome("COM2", "", Updated, 10, 2.0, "Lösche\x7f"),
  };
  EXPECT_EQ(OutcomeTable(outcomes),
            "port    device       result         records  seconds  message\n"
            "COM\\n1  /dev/tty\\tX  device failed        3      1.0  Zeile 1\\nZeile 2\\x1b[2J\\r\n"
            "COM2    -            updated             10      2.0  Lösche\\x7f\n");
}

TEST(GangTable, TheExitStatusIsTheFirstFailureInTheOrderGiven) {
  struct Case {
    std::vector<int> codes;
    int expected;
  };
  const Case cases[] = {
      {{Updated}, Updated},
      {{Updated, Updated, Updated}, Updated},
      {{Updated, DeviceFailed, PortFailed}, DeviceFailed},
      {{PortFailed, Updated, DeviceFailed}, PortFailed},
      {{Updated, Updated, Cancelled}, Cancelled},
      {{Updated, 137, DeviceFailed}, 137},
      {{Updated, DamagedData}, DamagedData},
  };
  for (const Case& c : cases) {
    std::vector<PortOutcome> outcomes;
    for (int code : c.codes) outcomes.push_back(Outcome("COM1", "", code, 0, 0));
    EXPECT_EQ(GangExitCode(outcomes), c.expected) << ::testing::PrintToString(c.codes);
  }
}

TEST(GangDisplay, PlainLinesEveryTenPercentAndMessagesEachLedByItsPort) {
  Captured out;
  {
    GangDisplay display(out.File(), ProgressDisplay::Style::Lines, {"COM1", "/dev/ttyUSB0"});
    display.Message(1, "Connect Korvald to AC !");
    for (int done = 1; done <= 200; ++done) {
      display.Progress(0, done, 200);
      if (done <= 40) display.Progress(1, done, 40);
    }
    display.Message(0, "Update successful !");
  }
  const std::string text = out.Text();
  EXPECT_THAT(text, HasSubstr("/dev/ttyUSB0: Connect Korvald to AC !\n"));
  EXPECT_THAT(text, HasSubstr("COM1:         10 % (20/200 records)\n"));
  EXPECT_THAT(text, HasSubstr("COM1:         100 % (200/200 records)\n"));
  EXPECT_THAT(text, HasSubstr("/dev/ttyUSB0: 50 % (20/40 records)\n"));
  EXPECT_THAT(text, HasSubstr("COM1:         Update successful !\n"));
  EXPECT_EQ(Count(text, "COM1:  "), 11);
  EXPECT_EQ(Count(text, "/dev/ttyUSB0: "), 11);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST(GangDisplay, OnATerminalEachPortsBarIsRedrawnOnItsOwnLine) {
  Captured out;
  // Sized as no terminal tells, whatever the test runs on.
  GangDisplay display(out.File(), ProgressDisplay::Style::Bar, {"COM1", "COM2", "COM3"}, std::nullopt);
  display.Progress(1, 1, 100);
  const std::string first = out.Text();
  // The first progress draws every port's bar, a line each.
  EXPECT_EQ(Count(first, "\n"), 3);
  EXPECT_THAT(first, HasSubstr("COM1: [...."));
  EXPECT_THAT(first, HasSubstr("COM2: [...."));
  EXPECT_THAT(first, HasSubstr("  1/100"));

  display.Progress(2, 50, 100);
  std::string text = out.Text().substr(first.size());
  // COM3 is the last of three lines: one up, redrawn, one down.
  EXPECT_EQ(text.rfind("\x1b[1A\r\x1b[KCOM3: [", 0), 0u) << text;
  EXPECT_THAT(text, HasSubstr(" 50/100   50 %\x1b[1B\r"));
  EXPECT_EQ(Count(text, "\n"), 0);

  const std::size_t before = out.Text().size();
  display.Progress(0, 100, 100);
  text = out.Text().substr(before);
  EXPECT_EQ(text.rfind("\x1b[3A\r\x1b[KCOM1: [####", 0), 0u) << text;
  EXPECT_THAT(text, HasSubstr("100/100  100 %\x1b[3B\r"));

  // A message goes above the bars, which are drawn again below it.
  const std::size_t beforeMessage = out.Text().size();
  display.Message(1, "Fehler: COM2: Hardware antwortet nicht !");
  text = out.Text().substr(beforeMessage);
  EXPECT_EQ(text.rfind("\x1b[3A\r\x1b[JCOM2: Fehler: COM2: Hardware antwortet nicht !\n", 0), 0u) << text;
  EXPECT_EQ(Count(text, "\n"), 4);
  EXPECT_THAT(text, HasSubstr("COM1: [####"));
  EXPECT_THAT(text, HasSubstr(" 50/100"));
}

// A port that failed shows its result and the count its record gives, not a bar left where
// the display last drew it, with a rate that falls and a time left.
TEST(GangDisplay, AFinishedPortShowsItsResultAndTheCountRecorded) {
  Captured out;
  GangDisplay display(out.File(), ProgressDisplay::Style::Bar, {"COM1", "COM2"}, std::nullopt);
  display.Progress(0, 87, 1079);
  display.Progress(1, 500, 1079);
  PortOutcome failed;
  failed.exitCode = DeviceFailed;
  failed.recordsAcknowledged = 95;
  failed.message = "Hardware antwortet nicht !";
  display.Finished(0, failed);
  display.Progress(0, 96, 1079);  // nothing moves a finished port's line again
  display.Progress(1, 600, 1079);
  display.Message(1, "a message: every line drawn again");
  const std::string text = out.Text();
  const std::size_t last = text.rfind("COM1: ");
  ASSERT_NE(last, std::string::npos) << text;
  const std::string row = text.substr(last, text.find_first_of("\n\x1b", last) - last);
  EXPECT_EQ(row, "COM1: device failed  95/1079 records: Hardware antwortet nicht !");
  EXPECT_THAT(text, Not(HasSubstr("96/1079")));
  EXPECT_THAT(text, HasSubstr("600/1079"));
}

TEST(GangDisplay, QuietShowsMessagesButNoProgress) {
  Captured out;
  GangDisplay display(out.File(), ProgressDisplay::Style::None, {"COM1", "COM2"});
  for (int done = 1; done <= 10; ++done) display.Progress(0, done, 10);
  display.Message(1, "Update successful !");
  EXPECT_EQ(out.Text(), "COM2: Update successful !\n");
}

// Every record, as a message of its own: the parent keeps the count a member that dies leaves,
// and decides itself what to draw. Log lines and messages go the same way, in the order they
// came, and the run's end is an outcome message.
TEST(MemberOutput, EverythingGoesToTheParentAsMessagesInOrder) {
  std::vector<std::string> sent;
  MemberOutput output([&](const std::string& line) { sent.push_back(line); });
  output.Progress(0, 250);  // the run's reset of the gauge: nothing done
  output.Log("Connect Korvald to AC !");
  for (int done = 1; done <= 250; ++done) output.Progress(done, 250);
  output.Message("Fehler: COM2: Input/output error");
  output.EndProgress();
  output.Outcome(SampleOutcome());
  ASSERT_EQ(sent.size(), 253u);
  EXPECT_EQ(sent.front(), LogLine("Connect Korvald to AC !"));
  for (int done = 1; done <= 250; ++done) EXPECT_EQ(sent[static_cast<std::size_t>(done)], ProgressLine(done, 250));
  EXPECT_EQ(sent[251], ErrorLine("Fehler: COM2: Input/output error"));
  EXPECT_EQ(sent[252], OutcomeLine(SampleOutcome()));
}

// On the console the log goes to its stream, messages and progress to theirs, and a message
// never lands on the end of a bar drawn in place.
TEST(ConsoleOutput, LogAndMessagesOnTheirStreamsAndABarEndedFirst) {
  Captured log;
  Captured messages;
  ConsoleOutput output(log.File(), messages.File(), ProgressDisplay::Style::Bar);
  output.Log("Update is running !!");
  output.Progress(1, 4);
  output.Message("Hardware antwortet nicht !.");
  output.EndProgress();
  EXPECT_EQ(log.Text(), "Update is running !!\n");
  const std::string text = messages.Text();
  EXPECT_THAT(text, ::testing::StartsWith("\r[#"));
  EXPECT_THAT(text, ::testing::EndsWith("1/4   25 %\nHardware antwortet nicht !.\n"));
}

}  // namespace
}  // namespace kup::flash
