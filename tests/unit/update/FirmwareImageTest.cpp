#include "update/FirmwareImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/update/RecordText.h"
#include "update/LoaderRecords.h"

namespace kup::update {
namespace {

struct WalkResult {
  std::vector<BlockRecord> blocks;
  bool truncated = false;
  bool atTerminator = false;
  std::size_t offset = 0;
};

WalkResult Walk(std::span<const std::uint8_t> table) {
  WalkResult result;
  ImageWalk walk(table);
  BlockRecord block;
  while (walk.Next(block)) result.blocks.push_back(block);
  result.truncated = walk.Truncated();
  result.atTerminator = walk.AtTerminator();
  result.offset = walk.Offset();
  // A finished walk stays finished.
  EXPECT_FALSE(walk.Next(block));
  return result;
}

// A table in a heap block of exactly its size, so that the sanitizer sees any read past it.
class ExactTable {
 public:
  explicit ExactTable(std::span<const std::uint8_t> bytes)
      : size_(bytes.size()), data_(new std::uint8_t[bytes.size() ? bytes.size() : 1]) {
    if (size_) std::memcpy(data_.get(), bytes.data(), size_);
  }
  std::span<const std::uint8_t> Span() const { return {data_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> data_;
};

// Chip mask, the records of the shipped image at the given indexes, terminator.
std::vector<std::uint8_t> TableOf(std::initializer_list<std::size_t> records) {
  const auto image = FirmwareImage();
  std::vector<std::uint8_t> table{image[0]};
  for (std::size_t k : records) {
    const auto at = image.begin() + 1 + static_cast<std::ptrdiff_t>(k * BlockRecordSize);
    table.insert(table.end(), at, at + BlockRecordSize);
  }
  table.push_back(0xFF);
  table.push_back(0xFF);
  return table;
}

TEST(ShippedImage, WalksThroughItsBlockRecordsInOrderToTheTerminator) {
  const auto image = FirmwareImage();
  EXPECT_EQ(image.size(), 72296u);
  EXPECT_EQ(ImageChipMask(image), 0x0E);

  const auto walk = Walk(image);
  ASSERT_EQ(walk.blocks.size(), 1079u);
  EXPECT_TRUE(walk.atTerminator);
  EXPECT_FALSE(walk.truncated);
  EXPECT_EQ(walk.offset, 72294u);
  EXPECT_EQ(walk.blocks.front().number, 0);
  EXPECT_EQ(walk.blocks.back().number, 1916);

  // Blocks 0 to 185, then 1024 to 1916, each record 67 bytes after the one before.
  std::vector<std::uint16_t> expected;
  for (std::uint16_t b = 0; b <= 185; ++b) expected.push_back(b);
  for (std::uint16_t b = 1024; b <= 1916; ++b) expected.push_back(b);
  std::string text;
  for (std::size_t k = 0; k < walk.blocks.size(); ++k) {
    const auto& block = walk.blocks[k];
    ASSERT_EQ(block.number, expected[k]) << "record " << k;
    EXPECT_EQ(block.offset, 1 + k * BlockRecordSize);
    EXPECT_EQ(block.bytes, image.data() + block.offset + 2) << "the walk points into the table";
    EXPECT_EQ(BlockSum(block), 0) << "record " << k;
    EXPECT_EQ(BuildDataRecord(block, text), 0);
    EXPECT_EQ(test::RecordSum(text), 0) << text;
  }
}

TEST(ShippedImage, IsOneConstantTableAndNamesItsVersionInBlockZero) {
  EXPECT_EQ(FirmwareImage().data(), FirmwareImage().data());
  const auto image = FirmwareImage();
  const std::string head(reinterpret_cast<const char*>(image.data()) + 3, 23);
  EXPECT_EQ(head, "KORVALD/BRANTEL FW 1.41");
}

TEST(ImageWalk, AnySingleChangedByteOfABlockRecordIsCaught) {
  // The first, a middle and the last record; every byte position, every other value.
  for (std::size_t k : {std::size_t{0}, std::size_t{500}, std::size_t{1078}}) {
    const auto sound = TableOf({k});
    for (std::size_t position = 0; position < BlockRecordSize; ++position) {
      for (int delta = 1; delta < 256; ++delta) {
        auto table = sound;
        table[1 + position] = static_cast<std::uint8_t>(table[1 + position] + delta);
        const auto walk = Walk(table);
        // No record of the shipped image has a number byte of 0xFF, so a changed byte never
        // turns the block number into the terminator.
        ASSERT_EQ(walk.blocks.size(), 1u);
        ASSERT_FALSE(VerifyBlock(walk.blocks[0]))
            << "record " << k << ", byte " << position << ", +" << delta;
        std::string text;
        ASSERT_NE(BuildDataRecord(walk.blocks[0], text), 0);
      }
    }
  }
}

TEST(ImageWalk, ATableWithoutBlockRecordsYieldsNone) {
  const std::uint8_t table[] = {0x0E, 0xFF, 0xFF};
  const ExactTable exact(table);
  const auto walk = Walk(exact.Span());
  EXPECT_TRUE(walk.blocks.empty());
  EXPECT_TRUE(walk.atTerminator);
  EXPECT_FALSE(walk.truncated);
  EXPECT_EQ(walk.offset, 1u);
  EXPECT_EQ(ImageChipMask(exact.Span()), 0x0E);
}

TEST(ImageWalk, StopsAtTheTerminatorAndReadsNothingAfterIt) {
  auto table = TableOf({0, 1});
  table.insert(table.end(), {0x05, 0x00, 0x01});  // bytes after the terminator are no record
  const auto walk = Walk(table);
  EXPECT_EQ(walk.blocks.size(), 2u);
  EXPECT_TRUE(walk.atTerminator);
  EXPECT_EQ(walk.offset, 1 + 2 * BlockRecordSize);
}

TEST(ImageWalk, TruncatedTablesStopWithTruncated) {
  const auto full = TableOf({0, 1});
  // Every cut short of the whole table: inside the chip mask, a block number, a record's
  // bytes or the terminator.
  for (std::size_t size = 0; size < full.size(); ++size) {
    SCOPED_TRACE(size);
    const ExactTable exact(std::span<const std::uint8_t>(full).first(size));
    const auto walk = Walk(exact.Span());
    EXPECT_TRUE(walk.truncated);
    EXPECT_FALSE(walk.atTerminator);
    const std::size_t whole = size > 1 ? (size - 1) / BlockRecordSize : 0;
    EXPECT_EQ(walk.blocks.size(), std::min<std::size_t>(whole, 2));
  }
  EXPECT_EQ(ImageChipMask({}), 0);
}

TEST(ImageWalk, ArbitraryBytesEndTheWalkWithinTheTable) {
  std::mt19937 random(1234);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::uint8_t> bytes(random() % 300);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    // Make terminators likely somewhere.
    if (!bytes.empty() && round % 2) bytes[random() % bytes.size()] = 0xFF;
    const ExactTable exact(bytes);
    const auto walk = Walk(exact.Span());
    ASSERT_NE(walk.truncated, walk.atTerminator) << "round " << round;
    if (walk.atTerminator) {
      ASSERT_LE(walk.offset + 2, bytes.size());
    }
    for (const auto& block : walk.blocks) ASSERT_LE(block.offset + BlockRecordSize, bytes.size());
  }
}

}  // namespace
}  // namespace kup::update
