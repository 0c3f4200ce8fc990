/*
 * Keeps the flash contents along with which chips are erased and which blocks are written; the
 * caller must check the rules first, as they are only asserted here.
 */
#include "tools/kup-sim/Flash.h"

#include <algorithm>
#include <cassert>

namespace kup::sim {

Flash::Flash() : bytes_(Size, 0x00) {}

void Flash::Erase(int chip) {
  assert(chip >= 1 && chip <= Chips);
  const auto first = bytes_.begin() + std::ptrdiff_t(std::size_t(chip - 1) * ChipSize);
  std::fill(first, first + std::ptrdiff_t(ChipSize), std::uint8_t(0xFF));
  erased_.set(chip - 1);
  // Makes the chip's blocks programmable again: for chip 2, blocks 1024 to 2047.
  for (int block = (chip - 1) * BlocksPerChip; block < chip * BlocksPerChip; ++block) written_.reset(block);
}

void Flash::Program(int block, std::span<const std::uint8_t> bytes) {
  assert(block >= 0 && block < Blocks && bytes.size() == BlockSize);
  assert(Erased(ChipOfBlock(block)) && !Written(block));
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + std::ptrdiff_t(std::size_t(block) * BlockSize));
  written_.set(block);
}

}  // namespace kup::sim
