// Every kind of bad record: kup-sim answers 0x4E and says exactly what was wrong.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/integration/sim/HostDialogue.h"
#include "tests/integration/sim/HostPort.h"
#include "tests/integration/sim/SimProcess.h"
#include "tests/unit/sim/RecordMaker.h"
#include "update/LoaderRecords.h"
#include "update/LoaderSettings.h"

namespace kup::sim::test {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;

// The lambda takes unsigned char because tolower is undefined for negative values.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// One flipped bit in the last byte of the code. MakeRecord builds the record around the altered
// bytes, so the refusal expected is for the code and not for the checksum.
std::string WrongCode() {
  std::vector<std::uint8_t> code(update::SecurityCode.begin(), update::SecurityCode.end());
  code.back() ^= 0x01;
  return MakeRecord(0, 0xB0, code);
}

// Only byte 20 of the payload differs. The type still names the chip, 0xB0 + 2 = 0xB2 for chip 2,
// so the sim can name it in its reason.
std::string WrongPayload(int chip) {
  std::vector<std::uint8_t> payload(update::ErasePayload.begin(), update::ErasePayload.end());
  payload[20] ^= 0x80;
  return MakeRecord(0, std::uint8_t(0xB0 + chip), payload);
}

// The security record with its checksum one more than right, and the line the sim must say.
std::string BadChecksum() {
  // The last two characters of the text are the checksum in hex, so the record must carry no line
  // end here. The cast keeps the sum to one byte.
  const std::string text = Security();
  return WithChecksum(text, std::uint8_t(std::stoi(text.substr(text.size() - 2), nullptr, 16) + 1));
}
std::string BadChecksumReason() {
  const std::string text = Security();
  const int right = std::stoi(text.substr(text.size() - 2), nullptr, 16);
  return "kup-sim: record 1 refused: checksum " + HexByte(unsigned(right + 1)) + ", expected " +
         HexByte(unsigned(right)) + "\n";
}

// One row of the table. The records in `before` bring the sim into the state in which `bad` is
// wrong for the reason in `says`; they count in the record number of that reason, so two of them
// make the bad one record 3.
struct RecordCase {
  const char* name;
  std::vector<std::string> before;  // records answered 0x59 first
  std::string bad;
  std::vector<std::uint8_t> answers;  // to the bad text, and nothing after them
  std::string says;
};

// The numbers in the reasons follow from 64-byte blocks and 1024 blocks a chip. Block 5 starts at
// 5 * 64 = 320 = 0x140; block 1024 at 0x10000, the first of chip 2; block 7168 = 7 * 1024 at
// 0x70000, just past the seventh chip. Address 0x0041 is 65, one byte into a block, and 65 data
// bytes give the byte count 41. In the lower-case case, character 8 is the 'B' of type B1, after
// the colon, two count digits and four address digits.
std::vector<RecordCase> RecordCases() {
  return {
      {"bad checksum", {}, BadChecksum(), {0x4E}, BadChecksumReason()},
      {"lower-case digits",
       {Security()},
       Lower(Erase(1)),
       {0x4E},
       "kup-sim: record 2 refused: character 8 is lower-case 'b' (62); hex digits must be upper case\n"},
      // The record itself is right and answered; the line end after it is refused once.
      {"line end",
       {},
       Security() + "\r\n",
       {0x59, 0x4E},
       "kup-sim: refused after record 1: stray carriage return (0D) outside a record\n"},
      {"wrong security code", {}, WrongCode(), {0x4E}, "kup-sim: record 1 refused: wrong security code\n"},
      {"erase before security",
       {},
       Erase(1),
       {0x4E},
       "kup-sim: record 1 refused: erase of chip 1 before the security record\n"},
      {"wrong erase payload",
       {Security()},
       WrongPayload(2),
       {0x4E},
       "kup-sim: record 2 refused: wrong erase payload for chip 2\n"},
      {"data before security",
       {},
       MakeDataRecord(5, 0x11),
       {0x4E},
       "kup-sim: record 1 refused: data record for block 5 (byte address 00140) before the security record\n"},
      {"data into an unerased chip",
       {Security(), Erase(1)},
       MakeDataRecord(1024, 0x11),
       {0x4E},
       "kup-sim: record 3 refused: block 1024 (byte address 10000) is in chip 2, which is not erased\n"},
      {"block written twice",
       {Security(), Erase(1), MakeDataRecord(5, 0x11)},
       MakeDataRecord(5, 0x11),
       {0x4E},
       "kup-sim: record 4 refused: block 5 (byte address 00140) is already written\n"},
      {"address and type disagree",
       {Security(), Erase(1)},
       MakeRecord(0x4000, 0x00, std::vector<std::uint8_t>(64, 1)),
       {0x4E},
       "kup-sim: record 3 refused: address 4000 and type 00 disagree on the block\n"},
      {"address inside a block",
       {Security(), Erase(1)},
       MakeRecord(0x0041, 0x00, std::vector<std::uint8_t>(64, 1)),
       {0x4E},
       "kup-sim: record 3 refused: address 0041 does not start a 64-byte block\n"},
      {"block outside the flash",
       {Security()},
       MakeDataRecord(7168, 0x11),
       {0x4E},
       "kup-sim: record 2 refused: block 7168 (byte address 70000) lies outside the flash\n"},
      {"byte count of no record kind",
       {},
       MakeRecord(0, 0x00, std::vector<std::uint8_t>(65, 0)),
       {0x4E},
       "kup-sim: record 1 refused: byte count 41 belongs to no record kind\n"},
      {"end record before security",
       {},
       std::string(update::EndRecord),
       {0x4E},
       "kup-sim: record 1 refused: end record before the security record\n"},
      {"record after the end record",
       {Security(), std::string(update::EndRecord)},
       Erase(1),
       {0x4E},
       "kup-sim: record 3 refused: erase record after the end record\n"},
      {"bytes before a record",
       {},
       "xyz" + Security(),
       {0x4E, 0x59},
       "kup-sim: refused after record 0: stray 'x' (78) outside a record\n"},
  };
}

class SimRecord : public ::testing::TestWithParam<RecordCase> {};

// Plays the good records, then the bad text, and checks both the bytes that come back and the
// words on standard error. Each case has a fresh sim, so record numbers start at 1.
TEST_P(SimRecord, IsRefusedWithItsReason) {
  const RecordCase& c = GetParam();
  SimProcess sim({"--power-delay", "0"});
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  {
    // The inner block closes the port at its end. That ends the sim's run; without it the Wait
    // below would sit out its limit.
    HostPort host(sim.Port());
    ASSERT_EQ(Detect(host).outcome, Outcome::Done) << sim.Stderr();
    for (const auto& text : c.before) {
      host.Write(text);
      ASSERT_EQ(WaitReply(host, 0x59, milliseconds(2000), 1), Outcome::Done) << text << "\n" << sim.Stderr();
    }
    host.Write(c.bad);
    // The replies must come in this order: a stray line end gives 0x59 for the record and then
    // 0x4E, stray bytes in front give 0x4E first.
    for (std::uint8_t expected : c.answers) EXPECT_EQ(host.Read(milliseconds(2000)), expected) << sim.Stderr();
    EXPECT_FALSE(host.Read(milliseconds(200))) << "one answer a record, one for a run of stray bytes";
  }
  EXPECT_EQ(sim.Wait(), 1);
  const std::string err = sim.Stderr();
  EXPECT_THAT(err, HasSubstr(c.says));
  EXPECT_THAT(err, HasSubstr("kup-sim: verdict: bad: "));
}

// Sends 204800 colons, each a record refused for the same reason. Records up to 3 may have a line
// of their own, and those from 4 on must be summed up in one.
TEST(SimRecordFlood, RefusalsAlikeAreCountedNotEachTold) {
  SimProcess sim({"--power-delay", "0"});
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  constexpr int Colons = 200 * 1024;
  {
    HostPort host(sim.Port());
    ASSERT_EQ(Detect(host).outcome, Outcome::Done) << sim.Stderr();
    // Each ':' cuts the record the one before began.
    host.Write(std::string(Colons, ':'));
  }
  EXPECT_EQ(sim.Wait(), 1);
  const std::string err = sim.Stderr();
  EXPECT_THAT(err, HasSubstr("kup-sim: record 3 refused: cut short after 1 characters by a new ':'\n"));
  // How many get through a pty unpaced depends on who reads when: the count, not its value.
  EXPECT_THAT(err, ContainsRegex("kup-sim: [0-9]+ more refused the same way \\(records 4 to [0-9]+\\): "
                                 "cut short after 1 characters by a new ':'\n"));
  // A line for each refusal would make many thousands; the bound leaves room for the few single
  // refusals, the count, the summary and the verdict.
  EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 12) << err.substr(0, 2000);
}

// Test names may hold only letters, digits and underscores, so "lower-case digits" becomes
// lower_case_digits. Case names must stay distinct after this, since gtest rejects duplicates.
INSTANTIATE_TEST_SUITE_P(BadRecords, SimRecord, ::testing::ValuesIn(RecordCases()), [](const auto& testInfo) {
  std::string name;
  for (const char* p = testInfo.param.name; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

}  // namespace
}  // namespace kup::sim::test
