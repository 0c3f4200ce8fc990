/*
 * Reads the input as Intel HEX text and, if the reader accepts it, builds an image and walks that
 * image back against the reader. Each block byte is compared with what the reader holds for the
 * same address, while a running count of written addresses shows at the end whether any were left
 * out.
 */
#include <string_view>

#include "fuzz/FuzzTargets.h"
#include "update/image/ImageBuilder.h"
#include "update/image/IntelHexReader.h"
#include "update/FirmwareImage.h"

namespace kup::fuzz {

void IntelHexInput(Input input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  image::IntelHexReader hex;
  if (!hex.Read(text)) {
    // rfind from position 0 can match only at the start, so this is a prefix test.
    Check(hex.Error().rfind("line ", 0) == 0, "a refusal names its line");
    return;
  }
  Check(hex.Error().empty(), "a file read whole leaves no error");
  Check(hex.BytesWritten() <= hex.Reach(), "no more bytes written than there are addresses");

  // The image made of it: every block that holds data, ascending, each sound, and nothing else.
  const std::vector<std::uint8_t> image = image::BuildImage(hex, image::ChipsWithData(hex));
  update::ImageWalk walk(image);
  update::BlockRecord block;
  std::size_t written = 0;
  // Starting at -1 lets block 0 pass the strict comparison.
  long previous = -1;
  while (walk.Next(block)) {
    Check(block.number > previous, "blocks ascend, none twice");
    previous = block.number;
    Check(update::VerifyBlock(block), "every block built is sound");
    bool hasData = false;
    for (std::uint32_t i = 0; i < update::BlockDataSize; ++i) {
      // With 64 data bytes to a block, block 3 starts at address 192.
      const auto address = static_cast<std::uint32_t>(block.number * update::BlockDataSize + i);
      const bool here = hex.Written(address);
      hasData = hasData || here;
      written += here ? 1 : 0;
      Check(block.bytes[i] == (here ? hex.Byte(address) : 0xFF), "a block carries the file's bytes, 0xFF elsewhere");
    }
    Check(hasData, "a block is made only where the file wrote");
  }
  Check(walk.AtTerminator() && !walk.Truncated(), "the image ends with its terminator");
  Check(walk.Offset() + 2 == image.size(), "nothing follows the terminator");
  // Blocks strictly ascend, so no address is counted twice and a shortfall means data missing from
  // the image.
  Check(written == hex.BytesWritten(), "every byte written is in the image");
}

}  // namespace kup::fuzz
