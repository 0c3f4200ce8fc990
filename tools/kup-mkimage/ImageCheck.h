#pragma once
// Walks an image table as the update run does and says what it holds and what is wrong with it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kup::mkimage {

struct ImageReport {
  std::uint8_t chipMask = 0;
  std::size_t recordCount = 0;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> ranges;  // runs of consecutive blocks
  std::size_t size = 0;
  std::string fault;  // the first thing wrong, empty for a sound image
  bool Sound() const { return fault.empty(); }
};

ImageReport CheckImage(std::span<const std::uint8_t> table);

// The summary kup-mkimage --check prints, one item a line.
std::string FormatReport(const ImageReport& report);

}  // namespace kup::mkimage
