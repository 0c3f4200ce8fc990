#pragma once
// What an image table holds, as a walk of it finds: the figures a new image changes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kup::update {

struct ImageFigures {
  std::uint8_t chipMask = 0;
  std::size_t recordCount = 0;                                  // block records before the end
  std::vector<std::pair<std::uint16_t, std::uint16_t>> ranges;  // runs of consecutive blocks
  std::size_t size = 0;                                         // of the table, in bytes
};

// The walk stops where ImageWalk stops: at the terminator or at a table cut short.
ImageFigures FiguresOf(std::span<const std::uint8_t> table);

}  // namespace kup::update
