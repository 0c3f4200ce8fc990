#include "update/image/ImageBuilder.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/IntelHexText.h"
#include "update/FirmwareImage.h"

namespace kup::image {
namespace {

using test::Data;
using test::EndOfFile;
using test::Linear;

IntelHexReader Read(const std::string& text) {
  IntelHexReader reader;
  EXPECT_TRUE(reader.Read(text)) << reader.Error();
  return reader;
}

TEST(BuildImage, MakesASoundRecordOfEveryBlockThatHoldsData) {
  // Four bytes in block 0, one byte at the end of block 1025, one in the last block in reach.
  const auto hex = Read(Data(0x0010, {1, 2, 3, 4}) + Linear(0x0001) + Data(0x007F, {0xA5}) + Linear(0x0006) +
                        Data(0xFFC0, {0x5A}) + EndOfFile);
  const auto image = BuildImage(hex, 0x0E);
  ASSERT_EQ(image.size(), 1 + 3 * update::BlockRecordSize + 2);
  EXPECT_EQ(image[0], 0x0E);

  update::ImageWalk walk(image);
  update::BlockRecord block;
  std::vector<update::BlockRecord> blocks;
  while (walk.Next(block)) blocks.push_back(block);
  ASSERT_TRUE(walk.AtTerminator());
  EXPECT_EQ(walk.Offset() + 2, image.size());
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].number, 0);
  EXPECT_EQ(blocks[1].number, 1025);
  EXPECT_EQ(blocks[2].number, 7167);
  for (const auto& b : blocks) EXPECT_TRUE(update::VerifyBlock(b)) << b.number;

  // What the file did not write is 0xFF, as erased flash.
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint8_t expected = (i >= 0x10 && i < 0x14) ? static_cast<std::uint8_t>(i - 0x0F) : 0xFF;
    EXPECT_EQ(blocks[0].bytes[i], expected) << "block 0, byte " << i;
    EXPECT_EQ(blocks[1].bytes[i], i == 63 ? 0xA5 : 0xFF) << "block 1025, byte " << i;
    EXPECT_EQ(blocks[2].bytes[i], i == 0 ? 0x5A : 0xFF) << "block 7167, byte " << i;
  }
  // Block numbers low byte first.
  EXPECT_EQ(image[1 + update::BlockRecordSize], 1025 & 0xFF);
  EXPECT_EQ(image[2 + update::BlockRecordSize], 1025 >> 8);
}

TEST(BuildImage, AFileWithoutDataGivesAnImageWithoutBlockRecords) {
  const auto hex = Read(Linear(0x0002) + EndOfFile);
  EXPECT_EQ(BuildImage(hex, 0x02), (std::vector<std::uint8_t>{0x02, 0xFF, 0xFF}));
  EXPECT_EQ(ChipsWithData(hex), 0);
}

TEST(ChipsWithData, NamesTheSixtyFourKiBChipsThatHoldData) {
  const auto hex =
      Read(Data(0x0000, {1}) + Linear(0x0002) + Data(0xFFFF, {2}) + Linear(0x0006) + Data(0x8000, {3}) + EndOfFile);
  // Chip 1 from 0x00000, chip 3 up to 0x2FFFF, chip 7 from 0x60000.
  EXPECT_EQ(ChipsWithData(hex), (1 << 1) | (1 << 3) | (1 << 7));
}

// kup-mkimage and kup-flash warn alike of a chip mask that does not fit the data.
TEST(ChipMaskWarnings, NameEveryChipWithDataLeftUnerasedAndBitZero) {
  const auto hex = Read(Data(0x0000, {1}) + Linear(0x0002) + Data(0xFFFF, {2}) + EndOfFile);  // chips 1 and 3
  struct Case {
    std::uint8_t mask;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {0x0A, {}},
      {0xFE, {}},
      {0x00,
       {"chip 1 holds data but the chip mask does not erase it",
        "chip 3 holds data but the chip mask does not erase it"}},
      {0x08, {"chip 1 holds data but the chip mask does not erase it"}},
      {0x0B, {"bit 0 of the chip mask selects no chip"}},
      {0x01,
       {"bit 0 of the chip mask selects no chip", "chip 1 holds data but the chip mask does not erase it",
        "chip 3 holds data but the chip mask does not erase it"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ChipMaskWarnings(hex, c.mask), c.warnings) << int{c.mask};
}

}  // namespace
}  // namespace kup::image
