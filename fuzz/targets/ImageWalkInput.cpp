/*
 * Walks arbitrary bytes as a block table and checks each block's place in it, then builds the
 * block's data record and passes that through the simulator's reader. Blocks with a wrong sum stay
 * in play, since their refusal is checked too. When the walk ends, its final position has to agree
 * with the blocks counted.
 */
#include <string>

#include "fuzz/FuzzTargets.h"
#include "tools/kup-sim/RecordReader.h"
#include "update/FirmwareImage.h"
#include "update/LoaderRecords.h"

namespace kup::fuzz {

void ImageWalkInput(Input input) {
  update::ImageWalk walk(input);
  update::BlockRecord block;
  std::size_t blocks = 0;
  std::string text;
  while (walk.Next(block)) {
    // One byte precedes the first block record, hence the 1; blocks counts the records already
    // passed.
    Check(block.offset == 1 + update::BlockRecordSize * blocks, "block records follow each other without a gap");
    Check(block.offset + update::BlockRecordSize <= input.size(), "a block record lies inside the table");
    // This compares pointers: block.bytes must point into the input itself, not at a copy.
    Check(block.bytes == input.data() + block.offset + 2, "a block's bytes follow its number");
    Check(block.number != update::TerminatorBlock, "the terminator is no block");
    ++blocks;

    // The record the run would send, and what the device's reader makes of it.
    const std::uint8_t sum = update::BuildDataRecord(block, text);
    Check(sum == update::BlockSum(block), "the record's sum is the block's");
    // 139 is 11 + 2 * 64: the colon, ten digits of count, address, type and checksum, and two
    // digits per data byte.
    Check(text.size() == update::DataRecordLength, "a data record has 139 characters");
    sim::RecordReader reader;
    sim::RecordReader::Result result = sim::RecordReader::Result::Pending;
    for (char c : text) result = reader.Feed(static_cast<std::uint8_t>(c));
    Check((result == sim::RecordReader::Result::Record) == (sum == 0),
          "the device takes a data record exactly when its block is sound");
    if (sum == 0) {
      const sim::Record& record = reader.Last();
      // The cast keeps the low sixteen bits of the shifted number: block 0x0401 gives type 4 and
      // address 0x0040.
      Check(record.count == 0x40 && record.type == block.number >> 8 &&
                record.address == static_cast<std::uint16_t>(block.number << 6),
            "the record carries the block's number in its address and type");
      for (std::size_t i = 0; i < update::BlockDataSize; ++i)
        Check(record.data[i] == block.bytes[i], "the record carries the block's bytes");
    }
  }
  Check(walk.AtTerminator() != walk.Truncated(), "a walk ends at the terminator or at the table's end");
  if (walk.AtTerminator()) {
    Check(walk.Offset() == 1 + update::BlockRecordSize * blocks, "the terminator follows the last block");
    Check(walk.Offset() + 2 <= input.size() && input[walk.Offset()] == 0xFF && input[walk.Offset() + 1] == 0xFF,
          "the walk stops at 0xFF 0xFF");
  }
  Check(!walk.Next(block), "an ended walk stays ended");
}

}  // namespace kup::fuzz
