#include "tools/kup-mkimage/ImageCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "update/FirmwareImage.h"

namespace kup::mkimage {
namespace {

std::vector<std::uint8_t> Shipped() {
  const auto image = update::FirmwareImage();
  return {image.begin(), image.end()};
}

std::size_t RecordAt(std::size_t k) { return 1 + k * update::BlockRecordSize; }

TEST(CheckImage, SummarisesTheShippedImage) {
  const auto report = CheckImage(update::FirmwareImage());
  EXPECT_TRUE(report.Sound()) << report.fault;
  EXPECT_EQ(FormatReport(report),
            "chip mask: 0x0E (erases chips 1, 2, 3)\n"
            "block records: 1079\n"
            "block ranges: 0-185, 1024-1916\n"
            "size: 72296 bytes\n"
            "every record is sound\n");
}

TEST(CheckImage, NamesTheFirstFault) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
    const char* fault;
  };
  const Case cases[] = {
      {"a data byte", [](auto& t) { ++t[RecordAt(3) + 10]; },
       "damaged record 3 (block 3, offset 202): its sum is 0x01, not 0"},
      {"a checksum, then a later record",
       [](auto& t) {
         t[RecordAt(700) + 66] = static_cast<std::uint8_t>(t[RecordAt(700) + 66] - 2);
         t[RecordAt(900) + 5] ^= 0xFF;
       },
       "damaged record 700 (block 1538, offset 46901): its sum is 0xFE, not 0"},
      {"a block number",
       [](auto& t) { t[RecordAt(186)] = 0x01; },  // 1024 -> 1025
       "damaged record 186 (block 1025, offset 12463): its sum is 0x40, not 0"},
      {"order",
       [](auto& t) {
         std::swap_ranges(t.begin() + RecordAt(1), t.begin() + RecordAt(2), t.begin() + RecordAt(2));
       },
       "record 2 (block 1, offset 135) follows block 2: block numbers must ascend"},
      {"cut short", [](auto& t) { t.pop_back(); },
       "the table ends at offset 72294 inside a block record or before the terminator"},
      {"cut inside a record", [](auto& t) { t.resize(RecordAt(1078) + 30); },
       "the table ends at offset 72227 inside a block record or before the terminator"},
      {"bytes after the terminator", [](auto& t) { t.push_back(0); },
       "the table goes on after the terminator at offset 72294: 1 more byte"},
      {"empty", [](auto& t) { t.clear(); }, "the image is empty: it has no chip mask and no terminator"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto table = Shipped();
    c.change(table);
    const auto report = CheckImage(table);
    EXPECT_FALSE(report.Sound());
    EXPECT_EQ(report.fault, c.fault);
  }
}

TEST(CheckImage, RefusesBlocksBeyondTheSevenChips) {
  // A sound record of block 7168, the first past 7 x 64 KiB.
  std::vector<std::uint8_t> table{0x0E, 7168 & 0xFF, 7168 >> 8};
  table.resize(table.size() + 64, 0x00);
  table.push_back(0);
  update::BlockRecord block{7168, table.data() + 3, 1};
  table.back() = static_cast<std::uint8_t>(0x100 - update::BlockSum(block));
  table.insert(table.end(), {0xFF, 0xFF});
  const auto report = CheckImage(table);
  EXPECT_EQ(report.recordCount, 1u);
  EXPECT_EQ(report.fault, "record 0 (block 7168, offset 1) lies beyond the loader's 7 chips of 64 KiB");
}

TEST(FormatReport, ShortensLongListsOfRanges) {
  ImageReport report;
  report.chipMask = 0x01;
  for (std::uint16_t b = 0; b < 40; b += 2) report.ranges.emplace_back(b, b);
  report.recordCount = 20;
  report.size = 1 + 20 * 67 + 2;
  report.fault = "something";
  EXPECT_EQ(FormatReport(report),
            "chip mask: 0x01 (erases no chip)\n"
            "block records: 20\n"
            "block ranges: 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, ... (4 more)\n"
            "size: 1343 bytes\n"
            "fault: something\n");
}

}  // namespace
}  // namespace kup::mkimage
