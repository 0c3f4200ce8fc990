#pragma once
// What a tty hands over with INPCK and PARMRK set: a data byte 0xFF comes doubled, a byte
// received with a parity or framing error as 0xFF 0x00 and the byte, a break as
// 0xFF 0x00 0x00. Without PARMRK the kernel would hand over a zero in place of the byte with
// the error, and nobody could tell it from a real zero. A sequence may be split across reads.
#include <cstddef>
#include <cstdint>

namespace kup::platform::posix {

class MarkedInput {
 public:
  // Turns the raw bytes[0, count) into the bytes received, in place, and returns their
  // number. A byte with an error is kept as it came, a break is a zero byte, as a Windows
  // port delivers them; each also sets its CE_ bit.
  std::size_t Decode(unsigned char* bytes, std::size_t count);

  // The CE_ bits of the errors since the last call; clears them.
  std::uint32_t TakeErrors();

  // Forgets a sequence begun: the queue it came from was discarded.
  void Reset() { state_ = State::Data; }

 private:
  enum class State { Data, Marked, Flagged };  // after nothing, 0xFF, 0xFF 0x00
  State state_ = State::Data;
  std::uint32_t errors_ = 0;
};

}  // namespace kup::platform::posix
