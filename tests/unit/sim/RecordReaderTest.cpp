/*
 * Feeds hex record texts to the reader one character at a time and checks at which character it
 * answers and with what. The reader says Pending until a record is complete, a record is refused,
 * or a stray byte turns up outside a record; FeedAll gathers these answers with their positions.
 * Records need no line ends: the byte count gives the length, and a ':' begins a new record at any
 * point. After a refusal or a stray byte the reader stays quiet until the next ':'. That state
 * lives in the reader, so it carries over from one FeedAll to the next.
 */
#include "tools/kup-sim/RecordReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/sim/RecordMaker.h"

namespace kup::sim {
namespace {

using test::MakeRecord;

// What the reader gave for one byte that completed something.
struct Outcome {
  std::size_t at;  // index of the byte in the input
  // Never Pending, as FeedAll leaves those answers out.
  RecordReader::Result result;
  // Empty for a record.
  std::string reason;
  std::string text;  // of a record
};

// Does not reset the reader, so a second call goes on where the first stopped.
std::vector<Outcome> FeedAll(RecordReader& reader, const std::string& input) {
  std::vector<Outcome> outcomes;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto result = reader.Feed(std::uint8_t(input[i]));
    if (result == RecordReader::Result::Pending) continue;
    Outcome outcome{i, result, {}, {}};
    if (result == RecordReader::Result::Record) {
      // Copied before the next character is fed, so that each outcome keeps its own text while the
      // reader moves on to later records.
      outcome.text = std::string(reader.Last().text);
    } else {
      outcome.reason = reader.Reason();
    }
    outcomes.push_back(outcome);
  }
  return outcomes;
}

// A record has 11 characters besides its data, and two more for each data byte. The four here are
// 11, 59 (24 bytes), 139 (64 bytes) and 11 long, so they must be complete at indexes 10, 69, 208
// and 219.
TEST(RecordReader, CutsRecordsWithoutLineEndsByTheirByteCount) {
  const std::string end = ":000000FF01";
  const std::string erase = MakeRecord(0x0000, 0xB3, std::vector<std::uint8_t>(24, 0x4B));
  const std::string data = test::MakeDataRecord(1916, 0xA5);
  RecordReader reader;
  const auto outcomes = FeedAll(reader, end + erase + data + end);
  ASSERT_EQ(outcomes.size(), 4u);
  const std::string texts[] = {end, erase, data, end};
  std::size_t last = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    last += texts[i].size();
    EXPECT_EQ(outcomes[i].result, RecordReader::Result::Record);
    EXPECT_EQ(outcomes[i].at, last - 1) << "a record is complete with its last character, not later";
    EXPECT_EQ(outcomes[i].text, texts[i]);
  }
}

TEST(RecordReader, DecodesTheFields) {
  std::vector<std::uint8_t> bytes(64);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(0xC0 + i);
  // The header a data record of block 1916 has: 1916 * 64 is 1DF00 hex, of which the address keeps
  // the low 16 bits, DF00, and 1916 >> 8 gives the type 07.
  const std::string text = MakeRecord(0xDF00, 0x07, bytes);
  RecordReader reader;
  ASSERT_EQ(FeedAll(reader, text).size(), 1u);
  const Record& record = reader.Last();
  EXPECT_EQ(record.count, 0x40);
  EXPECT_EQ(record.address, 0xDF00);
  EXPECT_EQ(record.type, 0x07);
  EXPECT_EQ(std::vector<std::uint8_t>(record.data.begin(), record.data.end()), bytes);
  EXPECT_EQ(record.checksum, std::stoi(text.substr(text.size() - 2), nullptr, 16));
}

TEST(RecordReader, RefusesBadRecordsWithTheReasonAndAtTheFirstWrongCharacter) {
  // Twelve data bytes make 35 characters, with the checksum at indexes 33 and 34. The bytes before
  // it add up to 588 hex; the low byte 88 and the checksum 78 together make 100.
  const std::string good =
      MakeRecord(0x0000, 0xB0, {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0x10, 0x32, 0x54, 0x76});
  std::string lower = good;
  lower[10] = 'b';  // the "B" of the first data byte AB, as a careless formatter writes it
  std::string lineEnd = good.substr(0, 20) + "\r\n" + good.substr(20);
  struct Case {
    const char* name;
    std::string input;
    std::size_t at;
    const char* reason;
  };
  // The index counts from 0 but the message counts from 1, so index 10 is "character 11". The
  // total length appears only once the count is known: after ":0C" the reader can say "of 35",
  // after ":0" it cannot.
  const Case cases[] = {
      {"checksum one off", test::WithChecksum(good, std::uint8_t(std::stoi(good.substr(33), nullptr, 16) + 1)), 34,
       "checksum 79, expected 78"},
      {"lower-case digit", lower, 10, "character 11 is lower-case 'b' (62); hex digits must be upper case"},
      {"line end inside", lineEnd, 20, "character 21 is carriage return (0D), not an upper-case hex digit"},
      {"blank inside", ":00 0000FF01", 3, "character 4 is blank (20), not an upper-case hex digit"},
      {"not a digit", ":0G0000FF01", 2, "character 3 is 'G' (47), not an upper-case hex digit"},
      {"byte with the top bit", std::string(":00\xB0", 4), 3, "character 4 is byte B0, not an upper-case hex digit"},
      {"new record inside", ":0C00:000000FF01", 5, "cut short after 5 characters of 35 by a new ':'"},
      {"new record before the count", ":0:000000FF01", 2, "cut short after 2 characters by a new ':'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordReader reader;
    const auto outcomes = FeedAll(reader, c.input);
    // Only the first answer matters here. Inputs with a second ':' go on to give a record as well,
    // so the number of outcomes is left open.
    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes[0].result, RecordReader::Result::Refused);
    EXPECT_EQ(outcomes[0].at, c.at);
    EXPECT_EQ(outcomes[0].reason, c.reason);
  }
  ASSERT_EQ(good.substr(33), "78") << "the table above assumes this checksum";
}

TEST(RecordReader, SkipsTheRestOfARefusedRecordSilentlyAndReadsTheNext) {
  RecordReader reader;
  // Refused at 'x'; the rest, line end included, gets no second answer.
  const auto outcomes = FeedAll(reader, ":0000x0FF01\r\n:000000FF01");
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].result, RecordReader::Result::Refused);
  EXPECT_EQ(outcomes[1].result, RecordReader::Result::Record);
  EXPECT_EQ(outcomes[1].text, ":000000FF01");
}

TEST(RecordReader, ANewColonInsideARecordStartsTheNextRecord) {
  RecordReader reader;
  const auto outcomes = FeedAll(reader, ":0C0000B0:000000FF01");
  // The second ':' does two jobs: it ends the first record with a refusal and is itself the first
  // character of the next. If it were dropped with the refused record, the digits after it would
  // be skipped and no record would follow.
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].result, RecordReader::Result::Refused);
  EXPECT_EQ(outcomes[1].result, RecordReader::Result::Record);
}

TEST(RecordReader, RefusesStrayBytesOnceARun) {
  RecordReader reader;
  const auto outcomes = FeedAll(reader, "\r\n\r\n:000000FF01\n:000000FF01");
  // The four line end characters in front make one run and get one answer. A record ends the run,
  // so the single line feed after it is answered anew.
  ASSERT_EQ(outcomes.size(), 4u);
  EXPECT_EQ(outcomes[0].result, RecordReader::Result::Stray);
  EXPECT_EQ(outcomes[0].at, 0u);
  EXPECT_EQ(outcomes[0].reason, "stray carriage return (0D) outside a record");
  EXPECT_EQ(outcomes[1].result, RecordReader::Result::Record);
  EXPECT_EQ(outcomes[2].result, RecordReader::Result::Stray);
  EXPECT_EQ(outcomes[2].reason, "stray line feed (0A) outside a record");
  EXPECT_EQ(outcomes[3].result, RecordReader::Result::Record);
}

TEST(RecordReader, RefusesAByteCountNoRecordKindHasAtOnce) {
  RecordReader reader;
  // The index is the byte count: only 0 and 64 are let through. The other tests leave this unset
  // and read counts such as 0C, 18 and FF.
  std::bitset<256> counts;
  counts.set(0x00);
  counts.set(0x40);
  reader.AllowCounts(counts);
  // Count 41 is 65 data bytes, or 11 + 130 = 141 characters. The 138 zeros complete that length
  // and must be skipped without an answer.
  const auto outcomes = FeedAll(reader, ":41" + std::string(138, '0') + ":000000FF01");
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].result, RecordReader::Result::Refused);
  EXPECT_EQ(outcomes[0].at, 2u) << "refused with the count, not after 141 characters the host never sends";
  EXPECT_EQ(outcomes[0].reason, "byte count 41 belongs to no record kind");
  EXPECT_EQ(outcomes[1].result, RecordReader::Result::Record);
}

TEST(RecordReader, HoldsNoMoreThanOneRecordWhateverComes) {
  RecordReader reader;
  // A megabyte of garbage without a colon: one refusal, nothing else.
  std::string garbage(1 << 20, '\0');
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = char(i % 58);  // all below ':'
  auto outcomes = FeedAll(reader, garbage);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].result, RecordReader::Result::Stray);

  // Digits without end after the longest byte count: the record ends at its 521st character,
  // and what follows is skipped as the rest of a refused record.
  outcomes = FeedAll(reader, ":FF" + std::string(4 * MaxRecordChars, '0'));
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].result, RecordReader::Result::Refused);
  EXPECT_EQ(outcomes[0].at, MaxRecordChars - 1);
  EXPECT_EQ(outcomes[0].reason, "checksum 00, expected 01");
}

TEST(RecordReader, ResetForgetsARecordBegun) {
  RecordReader reader;
  EXPECT_TRUE(FeedAll(reader, ":0C0000").empty());
  EXPECT_TRUE(reader.InRecord());
  reader.Reset();
  EXPECT_FALSE(reader.InRecord());
  const auto outcomes = FeedAll(reader, ":000000FF01");
  // Without the reset, the ':' would first refuse the half record and there would be two outcomes.
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].result, RecordReader::Result::Record);
}

TEST(DescribeByte, NamesWhatAPersonCannotSee) {
  // Printable characters are quoted, up to '~' (7E); 7F and the bytes with the top bit are given
  // by number only. The blank is printable too but gets a name, as it would be hard to see in
  // quotes.
  const std::pair<std::uint8_t, const char*> cases[] = {
      {'\r', "carriage return (0D)"},
      {'\n', "line feed (0A)"},
      {' ', "blank (20)"},
      {'a', "'a' (61)"},
      {0x00, "byte 00"},
      {0xFF, "byte FF"},
      {0x7F, "byte 7F"},
      {'~', "'~' (7E)"},
  };
  for (const auto& [byte, text] : cases) EXPECT_EQ(DescribeByte(byte), text);
}

}  // namespace
}  // namespace kup::sim
