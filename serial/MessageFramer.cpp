#include "serial/MessageFramer.h"

namespace kup::serial {

bool MessageFramer::Feed(std::uint8_t byte, const Chars& chars) {
  const char b = static_cast<char>(byte);
  // Appended bytes are data, start and end characters included.
  if (state_ == Appending) {
    message_.push_back(b);
    if (--appendRemaining_ != 0) return false;
    state_ = Delivered;
    return true;
  }
  if (b == chars.start) {
    message_.assign(1, b);
    state_ = Collecting;
    return false;
  }
  if (state_ != Collecting) return false;  // outside a message: dropped
  message_.push_back(b);
  if (b != chars.end) return false;
  if (chars.appendCount == 0) {
    state_ = Delivered;
    return true;
  }
  appendRemaining_ = chars.appendCount;
  state_ = Appending;
  return false;
}

}  // namespace kup::serial
