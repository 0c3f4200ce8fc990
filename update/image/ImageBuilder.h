#pragma once
// Turns what an Intel HEX file wrote into an image table: every 64-byte block that holds data
// becomes a block record (bytes not written are 0xFF), in ascending block order.
#include <cstdint>
#include <string>
#include <vector>

#include "update/image/IntelHexReader.h"

namespace kup::image {

std::vector<std::uint8_t> BuildImage(const IntelHexReader& hex, std::uint8_t chipMask);

// The flash chips (1 to 7, 64 KiB each) that hold data of the file, as a mask like the chip mask.
std::uint8_t ChipsWithData(const IntelHexReader& hex);

// What is odd about a chip mask for this data, one sentence each: a bit that selects no chip,
// a chip that holds data but is not erased first (the device refuses to program it).
std::vector<std::string> ChipMaskWarnings(const IntelHexReader& hex, std::uint8_t chipMask);

}  // namespace kup::image
