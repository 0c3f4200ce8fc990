#include "update/FirmwareImage.h"

namespace kup::update {

namespace {

// The three bytes that the data record's address and type fields make of the block number.
std::uint8_t HeadSum(std::uint16_t number) {
  return static_cast<std::uint8_t>(0x40 + ((number >> 2) & 0xFF) + ((number << 6) & 0xFF) +
                                   (number >> 8));
}

}  // namespace

std::uint8_t BlockSum(const BlockRecord& block) {
  std::uint8_t sum = HeadSum(block.number);
  for (std::size_t i = 0; i < BlockDataSize + 1; ++i) sum = static_cast<std::uint8_t>(sum + block.bytes[i]);
  return sum;
}

bool ImageWalk::Next(BlockRecord& block) {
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

std::uint8_t ImageChipMask(std::span<const std::uint8_t> table) {
  return table.empty() ? 0 : table[0];
}

}  // namespace kup::update
