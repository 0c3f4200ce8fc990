#pragma once
// The framing of rxMessage mode, one byte at a time: a message is the start character, the
// bytes up to the end character, and a fixed number of bytes appended after it. The state
// lives in the component (FMessageState, FAppendRemaining, FRxMessage); this class only
// moves it on, so it can be tested and fuzzed without a thread or a port.
#include <cstdint>
#include <string>

namespace kup::serial {

class MessageFramer {
 public:
  enum State : std::uint8_t { Idle = 0, Collecting = 1, Appending = 2, Delivered = 3 };

  // The characters as they stand when the byte is framed; the append count is taken only
  // at an end character that closes a message.
  struct Chars {
    char start = '\x02';
    char end = '\x03';
    std::uint16_t appendCount = 0;
  };

  MessageFramer(std::uint8_t& state, std::uint16_t& appendRemaining, std::string& message)
      : state_(state), appendRemaining_(appendRemaining), message_(message) {}

  // Frames one byte; true when it completed a message, which is then the whole message text.
  bool Feed(std::uint8_t byte, const Chars& chars);

 private:
  std::uint8_t& state_;
  std::uint16_t& appendRemaining_;
  std::string& message_;
};

}  // namespace kup::serial
