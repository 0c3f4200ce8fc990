/*
 * Checks the verdict CheckImage gives on a block table and the text FormatReport makes of it. Most
 * tests take the sound table built by Sample, damage it at an offset found with RecordAt, and
 * compare the report's fault text or the record and block it names. A table is a chip mask byte,
 * then records of 67 bytes, then two 0xFF bytes as terminator. The offsets and sums in the
 * expected texts follow from that layout and from Sample's contents, so a change to either changes
 * them too.
 */
#include "update/image/ImageCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/support/ShippedImage.h"
#include "update/FirmwareImage.h"

namespace kup::image {
namespace {

// Offset of record k, counted from 0, past the one mask byte: RecordAt(3) is 1 + 3 * 67 = 202.
// Within a record the block number is at 0 and 1, the data at 2 to 65 and the checksum at 66.
std::size_t RecordAt(std::size_t k) { return 1 + k * update::BlockRecordSize; }

// A sound table of two runs of blocks, 0 to 40 and 1024 to 1100, each filled with its own bytes.
std::vector<std::uint8_t> Sample() {
  // The first run gives 41 records and the second 77, 118 in all. Up to record 40 the record's
  // index equals its block number; from record 41 on the block is the index plus 983, so record
  // 100 holds block 1083.
  std::vector<std::uint16_t> numbers;
  for (std::uint16_t b = 0; b <= 40; ++b) numbers.push_back(b);
  for (std::uint16_t b = 1024; b <= 1100; ++b) numbers.push_back(b);
  std::vector<std::uint8_t> table{0x0E};
  for (std::uint16_t number : numbers) {
    const std::size_t at = table.size();
    table.push_back(static_cast<std::uint8_t>(number & 0xFF));
    table.push_back(static_cast<std::uint8_t>(number >> 8));
    for (int i = 0; i < 64; ++i) table.push_back(static_cast<std::uint8_t>(number * 7 + i));
    // Holds the checksum's place with 0, so that it adds nothing to the sum taken next.
    table.push_back(0);
    // Made only after the record's last push_back, because growing the vector may move its bytes
    // and leave the pointer dangling.
    const update::BlockRecord block{number, table.data() + at + 2, at};
    // Brings the record's sum to 0 modulo 256. For a sum of 0 the cast turns 0x100 into 0, which
    // is right as well.
    table.back() = static_cast<std::uint8_t>(0x100 - update::BlockSum(block));
  }
  table.insert(table.end(), {0xFF, 0xFF});
  return table;
}

TEST(CheckImage, SummarisesASoundImage) {
  const auto report = CheckImage(Sample());
  EXPECT_TRUE(report.Sound()) << report.fault;
  // The size is 1 + 118 * 67 + 2 = 7909.
  EXPECT_EQ(FormatReport(report),
            "chip mask: 0x0E (erases chips 1, 2, 3)\n"
            "block records: 118\n"
            "block ranges: 0-40, 1024-1100\n"
            "size: 7909 bytes\n"
            "every record is sound\n");
}

TEST(CheckImage, NamesTheChipsTheMaskErases) {
  struct Case {
    std::uint8_t mask;
    const char* line;
  };
  // Bit n stands for chip n: 0x0C has bits 2 and 3 set.
  const Case cases[] = {
      {0x00, "chip mask: 0x00 (erases no chip)\n"},
      {0x04, "chip mask: 0x04 (erases chip 2)\n"},
      {0x0C, "chip mask: 0x0C (erases chips 2, 3)\n"},
  };
  for (const Case& c : cases) {
    auto table = Sample();
    // The mask belongs to no record, so changing it upsets no checksum.
    table[0] = c.mask;
    const std::string text = FormatReport(CheckImage(table));
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.line);
  }
}

TEST(CheckImage, FindsTheShippedImageSoundWithItsFigures) {
  const auto report = CheckImage(update::FirmwareImage());
  EXPECT_TRUE(report.Sound()) << report.fault;
  const auto& shipped = kup::test::ShippedImage().figures;
  EXPECT_EQ(report.chipMask, shipped.chipMask);
  EXPECT_EQ(report.recordCount, shipped.recordCount);
  EXPECT_EQ(report.ranges, shipped.ranges);
  EXPECT_EQ(report.size, shipped.size);
}

TEST(CheckImage, NamesTheFirstFault) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
    const char* fault;
  };
  // One added to a data byte makes the sum 1, but one added to a block number moves it by 0x40.
  // The swapped records both keep a sum of 0, so only their order is at fault, noticed at the
  // second of them. Dropping the last byte leaves half a terminator at 1 + 118 * 67 = 7907.
  const Case cases[] = {
      {"a data byte", [](auto& t) { ++t[RecordAt(3) + 10]; },
       "damaged record 3 (block 3, offset 202): its sum is 0x01, not 0"},
      {"a checksum, then a later record",
       [](auto& t) {
         // Two less in the checksum turns the sum from 0 into 0xFE.
         t[RecordAt(100) + 66] = static_cast<std::uint8_t>(t[RecordAt(100) + 66] - 2);
         // A second damaged record, which the report must not name: the first fault in the table
         // counts.
         t[RecordAt(110) + 5] ^= 0xFF;
       },
       "damaged record 100 (block 1083, offset 6701): its sum is 0xFE, not 0"},
      {"a block number", [](auto& t) { t[RecordAt(41)] = 0x01; },  // 1024 -> 1025
       "damaged record 41 (block 1025, offset 2748): its sum is 0x40, not 0"},
      {"order",
       [](auto& t) { std::swap_ranges(t.begin() + RecordAt(1), t.begin() + RecordAt(2), t.begin() + RecordAt(2)); },
       "record 2 (block 1, offset 135) follows block 2: block numbers must ascend"},
      {"cut short", [](auto& t) { t.pop_back(); },
       "the table ends at offset 7907 inside a block record or before the terminator"},
      {"cut inside a record", [](auto& t) { t.resize(RecordAt(117) + 30); },
       "the table ends at offset 7840 inside a block record or before the terminator"},
      {"bytes after the terminator", [](auto& t) { t.push_back(0); },
       "the table goes on after the terminator at offset 7907: 1 more byte"},
      {"empty", [](auto& t) { t.clear(); }, "the image is empty: it has no chip mask and no terminator"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto table = Sample();
    c.change(table);
    const auto report = CheckImage(table);
    EXPECT_FALSE(report.Sound());
    EXPECT_EQ(report.fault, c.fault);
  }
}

// Where the first fault lies, for a caller that names the record in words of its own.
TEST(CheckImage, LocatesTheFirstFaultInItsBlockRecord) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
    std::size_t record;
    std::uint16_t block;
  };
  // Record 45 is the fifth of the second run, hence block 1028. A record cut after 30 bytes still
  // has its block number and can be named; one cut after a single byte lacks half of it and gives
  // NoRecord. A sound table gives NoRecord too, so that value alone does not mean there is no
  // fault.
  const Case cases[] = {
      {"sound", [](auto&) {}, NoRecord, 0},
      {"a data byte", [](auto& t) { ++t[RecordAt(3) + 10]; }, 3, 3},
      {"a checksum of the second run", [](auto& t) { t[RecordAt(45) + 66] ^= 0x10; }, 45, 1028},
      {"order",
       [](auto& t) { std::swap_ranges(t.begin() + RecordAt(1), t.begin() + RecordAt(2), t.begin() + RecordAt(2)); }, 2,
       1},
      {"cut inside the last record", [](auto& t) { t.resize(RecordAt(117) + 30); }, 117, 1100},
      {"cut one byte into a record", [](auto& t) { t.resize(RecordAt(117) + 1); }, NoRecord, 0},
      {"cut inside the terminator", [](auto& t) { t.pop_back(); }, NoRecord, 0},
      {"bytes after the terminator", [](auto& t) { t.push_back(0); }, NoRecord, 0},
      {"empty", [](auto& t) { t.clear(); }, NoRecord, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto table = Sample();
    c.change(table);
    const auto report = CheckImage(table);
    EXPECT_EQ(report.faultRecord, c.record) << report.fault;
    EXPECT_EQ(report.faultBlock, c.block) << report.fault;
  }
}

// Seven chips of 65536 bytes hold 7 * 1024 = 7168 blocks of 64 bytes, so 7167 is the last in
// reach. The checksum is made right so that the block's place is the only fault.
TEST(CheckImage, RefusesBlocksBeyondTheSevenChips) {
  // A sound record of block 7168, the first past 7 x 64 KiB.
  std::vector<std::uint8_t> table{0x0E, 7168 & 0xFF, 7168 >> 8};
  table.resize(table.size() + 64, 0x00);
  table.push_back(0);
  // The data starts at 3, after the mask and the two number bytes; the record itself starts at 1.
  update::BlockRecord block{7168, table.data() + 3, 1};
  table.back() = static_cast<std::uint8_t>(0x100 - update::BlockSum(block));
  table.insert(table.end(), {0xFF, 0xFF});
  const auto report = CheckImage(table);
  // The refused record is still counted.
  EXPECT_EQ(report.recordCount, 1u);
  EXPECT_EQ(report.fault, "record 0 (block 7168, offset 1) lies beyond the loader's 7 chips of 64 KiB");
  EXPECT_EQ(report.faultRecord, 0u);
  EXPECT_EQ(report.faultBlock, 7168);
}

TEST(FormatReport, ShortensLongListsOfRanges) {
  ImageReport report;
  report.chipMask = 0x01;
  // Steps of two give 20 ranges of one block each, 0 to 38. The text writes a range of one block
  // as a single number, lists the first 16 and only counts the other 4.
  for (std::uint16_t b = 0; b < 40; b += 2) report.ranges.emplace_back(b, b);
  report.recordCount = 20;
  report.size = 1 + 20 * 67 + 2;
  // The report is filled in by hand, without CheckImage, so any text will do: FormatReport must
  // pass it on as it is.
  report.fault = "something";
  EXPECT_EQ(FormatReport(report),
            "chip mask: 0x01 (erases no chip)\n"
            "block records: 20\n"
            "block ranges: 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, ... (4 more)\n"
            "size: 1343 bytes\n"
            "fault: something\n");
}

}  // namespace
}  // namespace kup::image
