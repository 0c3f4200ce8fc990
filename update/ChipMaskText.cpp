/*
 * Reads the text as one number that must use every character and fit in a byte.
 */
#include "update/ChipMaskText.h"

#include <charconv>

namespace kup::update {

std::optional<std::uint8_t> ParseChipMask(std::string_view text) {
  const bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(first, last, value, hex ? 16 : 10);
  // 0x1F gives 31 and 010 gives 10; 0x alone, 12a and 256 give nothing.
  if (first == last || ec != std::errc() || end != last || value > 0xFF) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

}  // namespace kup::update
