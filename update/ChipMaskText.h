#pragma once
// A chip mask as people write it on a command line.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kup::update {

// Decimal or 0x-hex, 0 to 255, and nothing else: a leading blank, a sign or a leading 0 read
// as octal would give a mask the user did not write.
std::optional<std::uint8_t> ParseChipMask(std::string_view text);

}  // namespace kup::update
