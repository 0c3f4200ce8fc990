#include "platform/posix/MarkedInput.h"

#include "platform/CommTypes.h"

namespace kup::platform::posix {

std::size_t MarkedInput::Decode(unsigned char* bytes, std::size_t count) {
  std::size_t kept = 0;  // never ahead of the byte being read, so the work can be done in place
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char b = bytes[i];
    switch (state_) {
      case State::Data:
        if (b == 0xFF) {
          state_ = State::Marked;
        } else {
          bytes[kept++] = b;
        }
        break;
      case State::Marked:
        if (b == 0xFF) {
          bytes[kept++] = 0xFF;
          state_ = State::Data;
        } else {
          state_ = State::Flagged;
        }
        break;
      case State::Flagged:
        // The line discipline marks a break like a zero received with an error; a zero is
        // what was received either way, and a break is by far the likelier.
        errors_ |= b == 0 ? CE_BREAK : CE_RXPARITY;
        bytes[kept++] = b;
        state_ = State::Data;
        break;
    }
  }
  return kept;
}

std::uint32_t MarkedInput::TakeErrors() {
  const std::uint32_t errors = errors_;
  errors_ = 0;
  return errors;
}

}  // namespace kup::platform::posix
