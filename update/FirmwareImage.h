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
  explicit ImageWalk(std::span<const std::uint8_t> table) : table_(table), offset_(1) {}
  bool Next(BlockRecord& block);
  bool Truncated() const { return truncated_; }
  bool AtTerminator() const { return atTerminator_; }
  std::size_t Offset() const { return offset_; }  // of the terminator once the walk ended there

 private:
  std::span<const std::uint8_t> table_;
  std::size_t offset_;
  bool truncated_ = false;
  bool atTerminator_ = false;
};

// The image compiled into the program.
std::span<const std::uint8_t> FirmwareImage();
std::uint8_t ImageChipMask(std::span<const std::uint8_t> table);  // 0 for an empty table

}  // namespace kup::update
