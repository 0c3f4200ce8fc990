/*
 * Runs ParseOptions on argument lists built in the tests and checks both of its outcomes: an
 * Options value with its fields filled in, or no value and the reason in the error string.
 * Accepted arguments are checked field by field, refused ones by the start of their message. The
 * defaults are also looked up in UsageText, so the help and the parser have to change together.
 * Each call is self-contained, and the tests share no state.
 */
#include "tools/kup-sim/Options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

namespace kup::sim {
namespace {

// Taking the vector by value lets a test write its arguments as a braced list. The list holds no
// program name: the first element is already read as an argument, so {"COM1"} is refused as
// unknown.
std::optional<Options> Parse(std::vector<std::string> args, std::string& error) { return ParseOptions(args, error); }

TEST(Options, DefaultsAreThoseOfTheDevice) {
  std::string error;
  const auto options = Parse({}, error);
  // ASSERT leaves the test here when parsing failed; the lines below dereference the optional,
  // which must not be empty. The parser's reason goes into the failure message.
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->powerDelayMs, 300);
  EXPECT_EQ(options->idDelayMs, 20);
  EXPECT_EQ(options->runs, 1);
  // 0 stands for no rate given. It cannot be typed, since --baud takes 50 to 4000000.
  EXPECT_EQ(options->baud, 0);
  EXPECT_FALSE(options->timing);
  EXPECT_TRUE(options->device.empty());
  EXPECT_FALSE(options->faults.silent);
  EXPECT_FALSE(options->faults.wrongId);
}

// The defaults are written once, where Options has them: the help shows those the parser gives.
TEST(Options, TheHelpShowsTheDefaultsTheParserGives) {
  std::string error;
  const auto options = Parse({}, error);
  ASSERT_TRUE(options) << error;
  const std::string help = UsageText;
  // Each pair is joined to "before + value + )" and searched for in the help. The closing
  // parenthesis keeps a default of 1 from matching "(default 10)". The first two texts name no
  // option and would match another option's equal default, so the checks after the loop tie these
  // two values to their own lines.
  const std::pair<const char*, int> shown[] = {{"(default ", options->powerDelayMs},
                                               {"(default ", options->idDelayMs},
                                               {"serve N runs (default ", options->runs},
                                               {"run K (default ", options->faultsFrom}};
  for (const auto& [before, value] : shown) {
    EXPECT_NE(help.find(before + std::to_string(value) + ")"), std::string::npos) << before << value;
  }
  // The run of spaces is part of the check: this text and that of --id-delay both start after 24
  // characters.
  EXPECT_NE(help.find("  --power-delay MS      send the power-up byte"), std::string::npos) << help;
  EXPECT_NE(help.find("or put a real port into break (default " + std::to_string(options->powerDelayMs) + ")\n"),
            std::string::npos);
  EXPECT_NE(help.find("  --id-delay MS         identification byte 0x51 this long after 0x20 (default " +
                      std::to_string(options->idDelayMs) + ")\n"),
            std::string::npos);
  // wrong-id without a value sends the byte the help names, in hex.
  const auto wrong = Parse({"--fault", "wrong-id"}, error);
  // Two optionals are tested, the parse result and the fault's byte in it, because the byte is
  // dereferenced below.
  ASSERT_TRUE(wrong && wrong->faults.wrongId) << error;
  // Two hex digits and the terminating zero.
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", *wrong->faults.wrongId);
  EXPECT_NE(help.find(std::string("wrong-id[=HH]   another byte in place of 0x51 (default ") + hex + ")"),
            std::string::npos);
}

// A request for the version is a successful parse with a field set, and other options may stand
// beside it.
TEST(Options, VersionIsAskedForOnlyByItsOwnFlag) {
  std::string error;
  const auto plain = Parse({"--verbose"}, error);
  ASSERT_TRUE(plain) << error;
  EXPECT_FALSE(plain->version);
  const auto asked = Parse({"--runs", "2", "--version"}, error);
  ASSERT_TRUE(asked) << error;
  EXPECT_TRUE(asked->version);
  EXPECT_FALSE(asked->help);
}

TEST(Options, TakesEveryOptionInBothSpellingsAndFaultsCombine) {
  std::string error;
  // Only the first '=' parts an option from its value: "--fault=wrong-id=3F" leaves "wrong-id=3F"
  // for the fault, whose own '=' then parts off 3F, read as hex (63).
  const auto options = Parse({"--link",
                              "/x/COM1",
                              "--power-delay=0",
                              "--id-delay",
                              "5",
                              "--dump",
                              "d.bin",
                              "--expect-image=i.bin",
                              "--runs",
                              "3",
                              "--baud=115200",
                              "--fault",
                              "garbage=7",
                              "--fault=wrong-id=3F",
                              "--fault",
                              "nak-at=5",
                              "--fault",
                              "nak-at=9",
                              "--fault",
                              "delay-at=4:1500",
                              "--fault",
                              "hangup-at=12",
                              "--fault",
                              "slow-erase=2500",
                              "--fault",
                              "deaf-at=7",
                              "--fault",
                              "silent",
                              "-v",
                              "--timing"},
                             error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->link, "/x/COM1");
  // 0 is a valid delay and must not be taken for "not given", which would yield 300.
  EXPECT_EQ(options->powerDelayMs, 0);
  EXPECT_EQ(options->idDelayMs, 5);
  EXPECT_EQ(options->dump, "d.bin");
  EXPECT_EQ(options->expectImage, "i.bin");
  EXPECT_EQ(options->runs, 3);
  EXPECT_EQ(options->baud, 115200);
  EXPECT_TRUE(options->verbose);
  EXPECT_TRUE(options->timing);
  const Faults& f = options->faults;
  EXPECT_EQ(f.garbage, 7);
  EXPECT_EQ(f.wrongId, 0x3F);
  // A repeated nak-at adds a record number instead of replacing the earlier one.
  EXPECT_EQ(f.nakAt, (std::set<int>{5, 9}));
  // "4:1500" is cut at the colon: record 4 is the key, 1500 milliseconds the value.
  EXPECT_EQ(f.delayAt, (std::map<int, int>{{4, 1500}}));
  EXPECT_EQ(f.hangupAt, 12);
  EXPECT_EQ(f.deafAt, 7);
  EXPECT_EQ(f.slowEraseMs, 2500);
  EXPECT_TRUE(f.silent);
}

// A default equal to the right byte would make the fault no fault at all. Which byte it is stays
// open here; the help test compares it with the text.
TEST(Options, WrongIdWithoutAValueSendsAByteThatIsNot51) {
  std::string error;
  const auto options = Parse({"--fault", "wrong-id"}, error);
  ASSERT_TRUE(options && options->faults.wrongId) << error;
  EXPECT_NE(*options->faults.wrongId, 0x51);
}

TEST(Options, FaultRunsLimitsTheFaultsToTheFirstRuns) {
  // Without the option the field is 0, a value the option itself refuses, so the two cannot be
  // confused. In the last row the option comes twice and the later value wins; it is also the
  // largest one allowed.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"--fault", "nak-at=3"}, 0},
      {{"--fault-runs", "1", "--runs", "2"}, 1},
      {{"--fault-runs=4"}, 4},
      {{"--fault-runs", "2", "--fault-runs", "1000000"}, 1000000},
  };
  for (const auto& [args, faultRuns] : cases) {
    SCOPED_TRACE(args.front());
    // A new string for each row, so no reason is carried over from the row before.
    std::string error;
    const auto options = Parse(args, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->faultRuns, faultRuns);
  }
}

// A station: the devices in a row, and the run the faults begin with.
TEST(Options, NextDeviceAndFaultsFrom) {
  std::string error;
  const auto station = Parse({"--runs", "3", "--next-device-ms", "300", "--faults-from=2"}, error);
  ASSERT_TRUE(station) << error;
  EXPECT_EQ(station->nextDeviceMs, 300);
  EXPECT_EQ(station->faultsFrom, 2);
  const auto plain = Parse({}, error);
  ASSERT_TRUE(plain) << error;
  // 0 means the option was not given, as its range starts at 1. The default of faultsFrom is an
  // ordinary value instead: faults begin with the first run.
  EXPECT_EQ(plain->nextDeviceMs, 0);
  EXPECT_EQ(plain->faultsFrom, 1);
}

TEST(Options, RefusesBadArgumentsWithTheReason) {
  // An option that wants a value takes the next argument whatever it looks like: "--runs
  // --verbose" complains about the number, and "--expect-image --dump d.bin" uses up --dump as the
  // path and trips over d.bin. An empty inline value stays empty, so "--link= x" does not fetch x.
  // Number messages show a space even where '=' was typed. wrong-id=100 is 256 in hex, too large
  // for a byte.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--bogus"}, "unknown argument --bogus"},
      {{"COM1"}, "unknown argument COM1"},
      {{"--runs"}, "--runs wants a value"},
      {{"--runs", "0"}, "--runs 0: not a number from 1 to 1000000"},
      {{"--power-delay", "-5"}, "--power-delay -5: not a number from 0 to 86400000"},
      {{"--power-delay", "12ms"}, "--power-delay 12ms: not a number from 0 to 86400000"},
      {{"--baud", "fast"}, "--baud fast: not a number from 50 to 4000000"},
      {{"--link", ""}, "--link wants a non-empty path"},
      {{"--dump="}, "--dump wants a non-empty path"},
      {{"--help=yes"}, "--help takes no value"},
      {{"--version=2"}, "--version takes no value"},
      {{"--timing=on"}, "--timing takes no value"},
      {{"--device", "/dev/ttyUSB1", "--link", "x"},
       "--link is for the pseudo-terminal; with --device the port has its own name"},
      {{"--fault", "melt"}, "--fault melt: no such fault"},
      {{"--fault", "nak-at=0"}, "--fault nak-at=0: nak-at=K wants a record number from 1"},
      {{"--fault", "nak-at"}, "--fault nak-at: nak-at=K wants a record number from 1"},
      {{"--fault", "deaf-at=0"}, "--fault deaf-at=0: deaf-at=K wants a record number from 1"},
      {{"--fault", "deaf-at"}, "--fault deaf-at: deaf-at=K wants a record number from 1"},
      {{"--fault", "delay-at=3"}, "--fault delay-at=3: delay-at=K:MS wants"},
      {{"--fault", "delay-at=3:x"}, "--fault delay-at=3:x: delay-at=K:MS wants"},
      {{"--fault", "wrong-id=51"}, "--fault wrong-id=51: 0x51 is the right identification byte"},
      {{"--fault", "wrong-id=100"}, "--fault wrong-id=100: wrong-id=HH wants a byte in hex"},
      {{"--fault", "silent=1"}, "--fault silent=1: silent takes no value"},
      {{"--fault", "garbage=-1"}, "--fault garbage=-1: garbage=N wants a count from 1"},
      {{"--fault-runs", "0"}, "--fault-runs 0: not a number from 1 to 1000000"},
      {{"--fault-runs"}, "--fault-runs wants a value"},
      {{"--faults-from", "0"}, "--faults-from 0: not a number from 1 to 1000000"},
      {{"--next-device-ms", "0"}, "--next-device-ms 0: not a number from 1 to 86400000"},
      {{"--next-device-ms="}, "--next-device-ms : not a number from 1 to 86400000"},
      {{"--runs="}, "--runs : not a number from 1 to 1000000"},
      {{"--power-delay=-5"}, "--power-delay -5: not a number from 0 to 86400000"},
      {{"--runs", "2", "--fault"}, "--fault wants a value"},
      {{"--runs", "--verbose"}, "--runs --verbose: not a number from 1 to 1000000"},
      {{"--verbose="}, "--verbose takes no value"},
      {{"-v", "--bogus=3"}, "unknown argument --bogus=3"},
      {{"-x"}, "unknown argument -x"},
      {{"--link=", "x"}, "--link wants a non-empty path"},
      {{"--expect-image", "--dump", "d.bin"}, "unknown argument d.bin"},
  };
  for (const auto& [args, expected] : cases) {
    // Rows with one argument have no args[1], hence the size test; front() needs every row to have
    // at least one.
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    std::string error;
    EXPECT_FALSE(Parse(args, error));
    // rfind from position 0 can match only at the start, so this is a prefix test: a row may give
    // just the beginning of a long message, as those for delay-at do.
    EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
  }
}

}  // namespace
}  // namespace kup::sim
