/*
 * Lays out an image table from the bytes a reader has collected: one chip mask byte, the block
 * records, then a two-byte terminator. BuildImage and ChipsWithData pass over the same block
 * numbers and skip the same empty blocks, so a chip counts as holding data exactly when the table
 * gets a record for it. The mask goes into the table as given; ChipMaskWarnings only compares it
 * with the data.
 */
#include "update/image/ImageBuilder.h"

#include "update/FirmwareImage.h"

namespace kup::image {

namespace {

constexpr std::uint32_t BlockSize = update::BlockDataSize;

bool BlockHasData(const IntelHexReader& hex, std::uint32_t number) {
  for (std::uint32_t i = 0; i < BlockSize; ++i)
    if (hex.Written(number * BlockSize + i)) return true;
  return false;
}

// Rounds up, so a reach that ends inside a block still yields that block; Written is false past
// the reach.
std::uint32_t BlockCount(const IntelHexReader& hex) { return (hex.Reach() + BlockSize - 1) / BlockSize; }

}  // namespace

std::vector<std::uint8_t> BuildImage(const IntelHexReader& hex, std::uint8_t chipMask) {
  std::vector<std::uint8_t> image{chipMask};
  for (std::uint32_t number = 0; number < BlockCount(hex); ++number) {
    if (!BlockHasData(hex, number)) continue;
    const auto at = image.size();
    image.push_back(static_cast<std::uint8_t>(number & 0xFF));
    image.push_back(static_cast<std::uint8_t>(number >> 8));
    for (std::uint32_t i = 0; i < BlockSize; ++i) {
      const std::uint32_t address = number * BlockSize + i;
      image.push_back(hex.Written(address) ? hex.Byte(address) : 0xFF);
    }
    // The checksum byte that makes the block's sum 0: the sum with a 0 in its place, negated.
    image.push_back(0);
    // Built only after the last push_back of the record, since a growing vector may move its bytes
    // and leave the pointer dangling.
    const update::BlockRecord block{static_cast<std::uint16_t>(number), image.data() + at + 2, at};
    // A sum of 0x34 gives 0xCC; a sum of 0 gives 0x100, which the cast brings back to 0.
    image.back() = static_cast<std::uint8_t>(0x100 - update::BlockSum(block));
  }
  image.push_back(0xFF);
  image.push_back(0xFF);
  return image;
}

std::uint8_t ChipsWithData(const IntelHexReader& hex) {
  std::uint8_t chips = 0;
  for (std::uint32_t number = 0; number < BlockCount(hex); ++number) {
    // Chips count from 1: block 1024 starts at 0x10000, so it sets bit 2.
    if (BlockHasData(hex, number)) chips = static_cast<std::uint8_t>(chips | 1u << (number * BlockSize / ChipSize + 1));
  }
  return chips;
}

std::vector<std::string> ChipMaskWarnings(const IntelHexReader& hex, std::uint8_t chipMask) {
  std::vector<std::string> warnings;
  if (chipMask & 0x01) warnings.emplace_back("bit 0 of the chip mask selects no chip");
  const auto unerased = static_cast<std::uint8_t>(ChipsWithData(hex) & ~chipMask);
  for (int n = 1; n <= 7; ++n) {
    if (unerased & (1u << n))
      warnings.push_back("chip " + std::to_string(n) + " holds data but the chip mask does not erase it");
  }
  return warnings;
}

}  // namespace kup::image
