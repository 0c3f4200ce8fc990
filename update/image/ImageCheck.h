#pragma once
// Walks an image table as the update run does and says what it holds and what is wrong with it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "update/ImageFigures.h"

namespace kup::image {

inline constexpr std::size_t NoRecord = static_cast<std::size_t>(-1);

struct ImageReport : update::ImageFigures {
  std::string fault;  // the first thing wrong, empty for a sound image
  // The block record the fault lies in, counted from 0 in table order, and its block number;
  // NoRecord for a fault of the table as a whole (empty, no terminator, bytes after it).
  std::size_t faultRecord = NoRecord;
  std::uint16_t faultBlock = 0;
  bool Sound() const { return fault.empty(); }
};

ImageReport CheckImage(std::span<const std::uint8_t> table);

// The summary kup-mkimage --check prints, one item a line.
std::string FormatReport(const ImageReport& report);

}  // namespace kup::image
