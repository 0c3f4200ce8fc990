#include "tools/kup-sim/MarkDecoder.h"

namespace kup::sim {

MarkDecoder::Counts MarkDecoder::Decode(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& data) {
  Counts counts;
  for (const std::uint8_t b : bytes) {
    switch (state_) {
      case 0:
        if (b == 0xFF) {
          state_ = 1;
        } else {
          data.push_back(b);
        }
        break;
      case 1:
        if (b == 0xFF) {
          data.push_back(0xFF);
          state_ = 0;
        } else {
          state_ = 2;  // \377 \0: what follows came with an error, or is a break
        }
        break;
      default:
        // The device's UART drops a byte with an error too; it is not passed on.
        if (b == 0) {
          ++counts.breaks;
        } else {
          ++counts.errors;
        }
        state_ = 0;
        break;
    }
  }
  return counts;
}

}  // namespace kup::sim
