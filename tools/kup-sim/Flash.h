#pragma once
// The device's program memory: seven flash chips of 64 KiB, chip n holding the byte addresses
// (n-1) * 64 KiB to n * 64 KiB - 1, programmed in blocks of 64 bytes. A chip must be erased
// (all 0xFF) before a block of it can be programmed, and a block is programmed once per erase.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kup::sim {

class Flash {
 public:
  static constexpr int Chips = 7;
  static constexpr std::size_t ChipSize = std::size_t{64} * 1024;
  static constexpr std::size_t BlockSize = 64;
  static constexpr std::size_t Size = Chips * ChipSize;
  static constexpr int BlocksPerChip = int(ChipSize / BlockSize);
  static constexpr int Blocks = Chips * BlocksPerChip;

  // Before the first erase the chips hold whatever the old firmware left: here zeros.
  Flash();

  static int ChipOfBlock(int block) { return block / BlocksPerChip + 1; }

  void Erase(int chip);  // 1..7
  bool Erased(int chip) const { return erased_.test(chip - 1); }
  bool Written(int block) const { return written_.test(block); }
  // Only for a block of an erased chip that is not written yet.
  void Program(int block, std::span<const std::uint8_t> bytes);

  std::span<const std::uint8_t> Bytes() const { return bytes_; }
  std::span<const std::uint8_t> Block(int block) const {
    return std::span<const std::uint8_t>(bytes_).subspan(std::size_t(block) * BlockSize, BlockSize);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::bitset<Chips> erased_;
  std::bitset<Blocks> written_;
};

}  // namespace kup::sim
