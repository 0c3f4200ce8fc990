#pragma once
// A Dcb as the component builds it: queue limits and the flow characters of a 1024-byte queue.
#include <cstdint>

#include "platform/CommTypes.h"

namespace kup::platform::test {

inline Dcb MakeDcb(std::uint32_t rate, std::uint32_t flags, std::uint8_t byteSize, std::uint8_t parity,
                   std::uint8_t stopBits) {
  Dcb d;
  d.DCBlength = 28;
  d.BaudRate = rate;
  d.Flags = flags;
  d.XonLim = 341;
  d.XoffLim = 341;
  d.ByteSize = byteSize;
  d.Parity = parity;
  d.StopBits = stopBits;
  d.XonChar = 17;
  d.XoffChar = 19;
  d.ErrorChar = 63;
  return d;
}

}  // namespace kup::platform::test
