#pragma once
// Undoes the marking a serial port does with PARMRK and INPCK set: a data byte 0xFF arrives
// doubled (\377 \377), a break as \377 \0 \0, and a byte received with a framing or parity
// error as \377 \0 and the byte. A sequence may be split across reads.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kup::sim {

class MarkDecoder {
 public:
  struct Counts {
    int breaks = 0;
    int errors = 0;  // bytes received with a framing or parity error, dropped
  };

  // Appends the data bytes of `bytes` to `data` and counts what else it held.
  Counts Decode(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& data);

 private:
  int state_ = 0;  // bytes of a \377 sequence seen so far
};

}  // namespace kup::sim
