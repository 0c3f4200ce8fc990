#pragma once
// Walks an image table as the update run does and says what it holds and what is wrong with it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "update/ImageFigures.h"

namespace kup::mkimage {

struct ImageReport : update::ImageFigures {
  std::string fault;  // the first thing wrong, empty for a sound image
  bool Sound() const { return fault.empty(); }
};

ImageReport CheckImage(std::span<const std::uint8_t> table);

// The summary kup-mkimage --check prints, one item a line.
std::string FormatReport(const ImageReport& report);

}  // namespace kup::mkimage
