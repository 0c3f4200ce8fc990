#include "update/FirmwareImage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/ShippedImage.h"
#include "tests/unit/update/RecordText.h"
#include "update/ImageFigures.h"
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

// The one place that names the shipped image's figures: a new resources/firmware.bin changes
// this test and nothing else. Every other test takes them from tests/support/ShippedImage.h.
TEST(ShippedImage, HasItsFiguresAndWalksThroughItsBlockRecordsInOrderToTheTerminator) {
  const auto image = FirmwareImage();
  EXPECT_EQ(image.size(), 72296u);
  EXPECT_EQ(ImageChipMask(image), 0x0E);
  const std::string head(reinterpret_cast<const char*>(image.data()) + 3, 23);
  EXPECT_EQ(head, "KORVALD/BRANTEL FW 1.41");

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

  // The same figures as the program and the tests take them.
  EXPECT_EQ(FirmwareBlockRecordCount(), 1079);
  const auto& shipped = kup::test::ShippedImage();
  EXPECT_EQ(shipped.figures.chipMask, 0x0E);
  EXPECT_EQ(shipped.figures.recordCount, 1079u);
  EXPECT_EQ(shipped.figures.ranges, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0, 185}, {1024, 1916}}));
  EXPECT_EQ(shipped.figures.size, 72296u);
  EXPECT_EQ(shipped.blocks, 1079);
  EXPECT_EQ(shipped.chips, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(shipped.FirstDataRecord(), 5);
  EXPECT_EQ(shipped.EndRecord(), 1084);
}

TEST(ShippedImage, IsOneConstantTable) { EXPECT_EQ(FirmwareImage().data(), FirmwareImage().data()); }

TEST(ImageWalk, AnySingleChangedByteOfABlockRecordIsCaught) {
  // The first, a middle and the last record; every byte position, every other value.
  const std::size_t last = kup::test::ShippedImage().figures.recordCount - 1;
  for (std::size_t k : {std::size_t{0}, last / 2, last}) {
    const auto sound = TableOf({k});
    for (std::size_t position = 0; position < BlockRecordSize; ++position) {
      for (int delta = 1; delta < 256; ++delta) {
        auto table = sound;
        table[1 + position] = static_cast<std::uint8_t>(table[1 + position] + delta);
        const auto walk = Walk(table);
        // No record of the shipped image has a number byte of 0xFF, so a changed byte never
        // turns the block number into the terminator.
        ASSERT_EQ(walk.blocks.size(), 1u);
        ASSERT_FALSE(VerifyBlock(walk.blocks[0])) << "record " << k << ", byte " << position << ", +" << delta;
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

// Chip mask, a record of each block number (bytes and checksum left 0: figures do not check
// them), the terminator unless cut.
std::vector<std::uint8_t> BlocksTable(std::uint8_t mask, std::initializer_list<std::uint16_t> numbers,
                                      bool terminated = true) {
  std::vector<std::uint8_t> table{mask};
  for (std::uint16_t number : numbers) {
    table.push_back(static_cast<std::uint8_t>(number & 0xFF));
    table.push_back(static_cast<std::uint8_t>(number >> 8));
    table.insert(table.end(), BlockDataSize + 1, 0);
  }
  if (terminated) table.insert(table.end(), {0xFF, 0xFF});
  return table;
}

using Ranges = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

TEST(ImageFigures, CountTheRecordsAndJoinConsecutiveBlocksIntoRanges) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> table;
    std::uint8_t mask;
    std::size_t records;
    Ranges ranges;
  };
  const Case cases[] = {
      {"empty", {}, 0x00, 0, {}},
      {"no block", BlocksTable(0x0E, {}), 0x0E, 0, {}},
      {"one block", BlocksTable(0x02, {300}), 0x02, 1, {{300, 300}}},
      {"runs and a single block", BlocksTable(0x86, {5, 6, 7, 9, 20, 21}), 0x86, 6, {{5, 7}, {9, 9}, {20, 21}}},
      {"out of order", BlocksTable(0x02, {7, 6, 6, 7, 8}), 0x02, 5, {{7, 7}, {6, 6}, {6, 8}}},
      {"cut short", BlocksTable(0x02, {1, 2, 3}, false), 0x02, 3, {{1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ImageFigures figures = FiguresOf(c.table);
    EXPECT_EQ(figures.chipMask, c.mask);
    EXPECT_EQ(figures.recordCount, c.records);
    EXPECT_EQ(figures.ranges, c.ranges);
    EXPECT_EQ(figures.size, c.table.size());
    EXPECT_EQ(CountBlockRecords(c.table), static_cast<int>(c.records));
  }
  // The count is the compiler's to work out, as it does for the image compiled in.
  static constexpr auto twoBlocks = [] {
    std::array<std::uint8_t, 1 + 2 * BlockRecordSize + 2> table{};  // blocks 0 and 1
    table[0] = 0x0E;
    table[1 + BlockRecordSize] = 0x01;
    table[1 + 2 * BlockRecordSize] = table[2 + 2 * BlockRecordSize] = 0xFF;
    return table;
  }();
  static_assert(CountBlockRecords(twoBlocks) == 2);
}

}  // namespace
}  // namespace kup::update
