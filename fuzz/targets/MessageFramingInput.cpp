/*
 * Checks the byte-at-a-time framer against a second implementation that scans the whole line at
 * once. The framer's state, remaining count and message are checked as the bytes go in, and each
 * completed message is kept with the index of its last byte. Both lists must be equal at the end,
 * so a message missed, invented or delivered at the wrong byte shows up.
 */
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzTargets.h"
#include "serial/MessageFramer.h"

namespace kup::fuzz {
namespace {

using Delivery = std::pair<std::size_t, std::string>;  // the index of its last byte, its text

// The same rules read as a scan over the whole line rather than a byte at a time: from a
// start character to the next start or end character; an end closes the message, which
// then takes the appended bytes whatever they are.
std::vector<Delivery> ScanMessages(Input line, const serial::MessageFramer::Chars& chars) {
  // Where char is signed, a character of 0x80 or above is negative and would never equal an
  // unsigned line byte.
  const auto start = static_cast<std::uint8_t>(chars.start);
  const auto end = static_cast<std::uint8_t>(chars.end);
  std::vector<Delivery> messages;
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] != start) {
      ++at;
      continue;
    }
    std::size_t next = at + 1;
    while (next < line.size() && line[next] != start && line[next] != end) ++next;
    if (next == line.size()) break;
    // The start is tested before the end, so when both are the same character every match reopens
    // a message and none closes.
    if (line[next] == start) {
      at = next;
      continue;
    }
    // With the start at 0, the end at 4 and two appended bytes, last is 6 and the search resumes
    // at 7. A line that stops before last holds no complete message.
    const std::size_t last = next + chars.appendCount;
    if (last >= line.size()) break;
    messages.emplace_back(last, std::string(line.begin() + static_cast<std::ptrdiff_t>(at),
                                            line.begin() + static_cast<std::ptrdiff_t>(last) + 1));
    at = last + 1;
  }
  return messages;
}

}  // namespace

void MessageFramingInput(Input input) {
  if (input.size() < 3) return;
  const serial::MessageFramer::Chars chars{static_cast<char>(input[0]), static_cast<char>(input[1]), input[2]};
  std::uint8_t state = serial::MessageFramer::Idle;
  std::uint16_t remaining = 0;
  std::string message;
  // The framer works on these three variables, which lets the checks below read its progress after
  // each byte.
  serial::MessageFramer framer(state, remaining, message);
  const Input line = input.subspan(3);
  std::vector<Delivery> delivered;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const bool complete = framer.Feed(line[i], chars);
    Check(state <= serial::MessageFramer::Delivered, "the state is one of the four");
    Check(message.size() <= i + 1, "a message holds only bytes received");
    if (state == serial::MessageFramer::Appending)
      Check(remaining >= 1 && remaining <= chars.appendCount, "appending is due");
    if (!complete) continue;
    delivered.emplace_back(i, message);
    Check(state == serial::MessageFramer::Delivered, "a delivery leaves the state delivered");
    Check(chars.start != chars.end, "with start equal to end nothing is delivered");
    Check(message.size() >= 2u + chars.appendCount, "a message has its start, its end and the appended bytes");
    // For a start, two inner bytes, an end and two appended bytes, the size is 6 and endAt is 3.
    const std::size_t endAt = message.size() - 1 - chars.appendCount;
    Check(message.front() == chars.start && message[endAt] == chars.end,
          "a message begins with the start character and ends with the end character before the appended bytes");
    for (std::size_t k = 1; k < endAt; ++k)
      Check(message[k] != chars.start && message[k] != chars.end, "no start or end character within a message");
    Check(message.back() == static_cast<char>(line[i]), "the byte that completes a message is its last");
  }
  Check(delivered == ScanMessages(line, chars), "the messages delivered are those the line holds");
}

}  // namespace kup::fuzz
