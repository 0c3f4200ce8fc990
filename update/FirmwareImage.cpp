#include "update/FirmwareImage.h"

#include "update/FirmwareImageTable.h"

namespace kup::update {

namespace {

// The three bytes that the data record's address and type fields make of the block number.
std::uint8_t HeadSum(std::uint16_t number) {
  return static_cast<std::uint8_t>(0x40 + ((number >> 2) & 0xFF) + ((number << 6) & 0xFF) + (number >> 8));
}

}  // namespace

std::uint8_t BlockSum(const BlockRecord& block) {
  std::uint8_t sum = HeadSum(block.number);
  for (std::size_t i = 0; i < BlockDataSize + 1; ++i) sum = static_cast<std::uint8_t>(sum + block.bytes[i]);
  return sum;
}

std::span<const std::uint8_t> FirmwareImage() { return FirmwareImageTable; }

int FirmwareBlockRecordCount() {
  constexpr int count = CountBlockRecords(FirmwareImageTable);
  return count;
}

}  // namespace kup::update
