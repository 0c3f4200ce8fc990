#include "update/image/ImageCheck.h"

#include <algorithm>

#include "update/FirmwareImage.h"
#include "update/HexText.h"
#include "update/image/IntelHexReader.h"

namespace kup::image {

namespace {

using update::HexText;

std::string RecordName(std::size_t index, const update::BlockRecord& block) {
  return "record " + std::to_string(index) + " (block " + std::to_string(block.number) + ", offset " +
         std::to_string(block.offset) + ")";
}

}  // namespace

ImageReport CheckImage(std::span<const std::uint8_t> table) {
  ImageReport report;
  static_cast<update::ImageFigures&>(report) = update::FiguresOf(table);
  // Later calls change nothing once a fault is set, so the order of the checks decides which one
  // is reported: for one record, order comes before sum and sum before reach.
  auto fault = [&report](std::string what, std::size_t record = NoRecord, std::uint16_t block = 0) {
    if (!report.fault.empty()) return;
    report.fault = std::move(what);
    report.faultRecord = record;
    report.faultBlock = block;
  };
  if (table.empty()) {
    fault("the image is empty: it has no chip mask and no terminator");
    return report;
  }

  update::ImageWalk walk(table);
  update::BlockRecord block;
  // 7 * 65536 / 64 = 7168 blocks, so 7167 is the highest block number accepted.
  constexpr std::uint32_t reachBlocks = LoaderReach / update::BlockDataSize;
  std::size_t index = 0;
  std::uint16_t previous = 0;
  // After the loop, index is the number of whole records and so also the position, counted from 0,
  // of a record cut short behind them; the truncation branch relies on this.
  for (; walk.Next(block); previous = block.number, ++index) {
    // The first record has no predecessor, and block 0 is valid there, so the comparison starts
    // with the second. An equal number is a fault too, which rules out duplicates.
    if (index > 0 && block.number <= previous)
      fault(RecordName(index, block) + " follows block " + std::to_string(previous) + ": block numbers must ascend",
            index, block.number);
    if (const std::uint8_t sum = update::BlockSum(block); sum != 0)
      fault("damaged " + RecordName(index, block) + ": its sum is 0x" + HexText(sum, 2) + ", not 0", index,
            block.number);
    if (block.number >= reachBlocks)
      fault(RecordName(index, block) + " lies beyond the loader's 7 chips of 64 KiB", index, block.number);
  }
  if (walk.Truncated()) {
    // Cut inside a record whose block number is still there: that record is the damaged one.
    const std::size_t left = table.size() - std::min(table.size(), walk.Offset());
    // The block number takes two bytes, low byte first: 0x05 0x01 is block 261. With fewer than
    // two left there is no number to name, and reading them would run past the table.
    const bool numbered = left >= 2;
    fault(
        "the table ends at offset " + std::to_string(walk.Offset()) + " inside a block record or before the terminator",
        numbered ? index : NoRecord,
        numbered ? static_cast<std::uint16_t>(table[walk.Offset()] | table[walk.Offset() + 1] << 8) : 0);
  } else if (const std::size_t end = walk.Offset() + 2; end != table.size())
    fault("the table goes on after the terminator at offset " + std::to_string(walk.Offset()) + ": " +
          std::to_string(table.size() - end) + (table.size() - end == 1 ? " more byte" : " more bytes"));
  return report;
}

std::string FormatReport(const ImageReport& report) {
  std::string chips;
  int count = 0;
  for (int n = 1; n <= 7; ++n)
    if (report.chipMask & (1u << n)) {
      if (count++ > 0) chips += ", ";
      chips += std::to_string(n);
    }
  const std::string erased = count == 0 ? "no chip" : (count == 1 ? "chip " : "chips ") + chips;
  std::string text = "chip mask: 0x" + HexText(report.chipMask, 2) + " (erases " + erased + ")\n";
  text += "block records: " + std::to_string(report.recordCount) + "\n";
  text += "block ranges:";
  if (report.ranges.empty()) text += " none";
  // A damaged or foreign file can make thousands of ranges; the first few tell enough.
  constexpr std::size_t shownRanges = 16;
  for (std::size_t i = 0; i < report.ranges.size(); ++i) {
    if (i == shownRanges) {
      text += ", ... (";
      text += std::to_string(report.ranges.size() - i);
      text += " more)";
      break;
    }
    const auto [first, last] = report.ranges[i];
    text += i == 0 ? " " : ", ";
    text += std::to_string(first);
    if (last != first) {
      text += '-';
      text += std::to_string(last);
    }
  }
  text += "\nsize: " + std::to_string(report.size) + " bytes\n";
  text += report.Sound() ? "every record is sound\n" : "fault: " + report.fault + "\n";
  return text;
}

}  // namespace kup::image
