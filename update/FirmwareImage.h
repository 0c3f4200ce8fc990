#pragma once
// The firmware image table: chip mask, block records of 67 bytes (block number low byte
// first, 64 data bytes, record checksum), terminator 0xFFFF.
#include <cstddef>
#include <cstdint>
#include <span>

namespace kup::update {

inline constexpr std::uint16_t TerminatorBlock = 0xFFFF;
inline constexpr std::size_t BlockDataSize = 64;
inline constexpr std::size_t BlockRecordSize = 67;

struct BlockRecord {
  std::uint16_t number = 0;
  const std::uint8_t* bytes = nullptr;  // 65 bytes: the 64 data bytes, then the checksum
  std::size_t offset = 0;               // of the block number in the table
};

// The sum of 0x40, the head bytes derived from the block number and the 65 bytes, mod 256.
std::uint8_t BlockSum(const BlockRecord& block);
inline bool VerifyBlock(const BlockRecord& block) { return BlockSum(block) == 0; }

// A walk over an image table held elsewhere; nothing is copied. Next() yields the block
// records in table order and stops at the terminator; it never reads past the table, and
// a table that ends without a terminator stops the walk with Truncated() true.
class ImageWalk {
 public:
  constexpr explicit ImageWalk(std::span<const std::uint8_t> table) : table_(table), offset_(1) {}
  constexpr bool Next(BlockRecord& block);
  constexpr bool Truncated() const { return truncated_; }
  constexpr bool AtTerminator() const { return atTerminator_; }
  constexpr std::size_t Offset() const { return offset_; }  // of the terminator once the walk ended there

 private:
  std::span<const std::uint8_t> table_;
  std::size_t offset_;
  bool truncated_ = false;
  bool atTerminator_ = false;
};

constexpr bool ImageWalk::Next(BlockRecord& block) {
  if (truncated_ || atTerminator_) return false;
  // Every length check is made before the bytes are read: the table may be any bytes at all.
  if (table_.size() < offset_ || table_.size() - offset_ < 2) {
    truncated_ = true;
    return false;
  }
  const auto number = static_cast<std::uint16_t>(table_[offset_] | (table_[offset_ + 1] << 8));
  if (number == TerminatorBlock) {
    atTerminator_ = true;
    return false;
  }
  if (table_.size() - offset_ < BlockRecordSize) {
    truncated_ = true;
    return false;
  }
  block.number = number;
  block.bytes = table_.data() + offset_ + 2;
  block.offset = offset_;
  offset_ += BlockRecordSize;
  return true;
}

// The block records a walk of the table yields.
constexpr int CountBlockRecords(std::span<const std::uint8_t> table) {
  ImageWalk walk(table);
  BlockRecord block;
  int count = 0;
  while (walk.Next(block)) ++count;
  return count;
}

constexpr std::uint8_t ImageChipMask(std::span<const std::uint8_t> table) {  // 0 for an empty table
  return table.empty() ? 0 : table[0];
}

// The image compiled into the program.
std::span<const std::uint8_t> FirmwareImage();
// Its block records: the gauge's maximum. Worked out from the table when the program is
// compiled, so it is a constant of the program that always matches the image it carries.
int FirmwareBlockRecordCount();

}  // namespace kup::update
