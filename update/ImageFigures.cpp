/*
 * Gathers an image's figures in a single walk, joining neighbouring blocks into ranges.
 */
#include "update/ImageFigures.h"

#include "update/FirmwareImage.h"

namespace kup::update {

ImageFigures FiguresOf(std::span<const std::uint8_t> table) {
  ImageFigures figures;
  figures.chipMask = ImageChipMask(table);
  figures.size = table.size();
  ImageWalk walk(table);
  BlockRecord block;
  while (walk.Next(block)) {
    ++figures.recordCount;
    // Blocks 4, 5, 6, 9 give (4,6) and (9,9); only a record directly following in the table
    // extends a range.
    if (!figures.ranges.empty() && figures.ranges.back().second + 1 == block.number)
      figures.ranges.back().second = block.number;
    else
      figures.ranges.emplace_back(block.number, block.number);
  }
  return figures;
}

}  // namespace kup::update
