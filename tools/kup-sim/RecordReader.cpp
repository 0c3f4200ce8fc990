/*
 * Cuts the incoming bytes into checked records with a three-state machine. Inside a record, Feed
 * stores each hex digit both as text and as half of a binary byte; the third character fixes the
 * full length, at which Complete tests the checksum. A refusal or a stray byte leads to skipping,
 * which ends at the next ':' or at Reset. What a Feed announces is then read through Last() or
 * Reason().
 */
#include "tools/kup-sim/RecordReader.h"

#include "update/HexText.h"

namespace kup::sim {
namespace {

using update::HexText;

int HexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string DescribeByte(std::uint8_t byte) {
  switch (byte) {
    case '\r':
      return "carriage return (0D)";
    case '\n':
      return "line feed (0A)";
    case ' ':
      return "blank (20)";
    default:
      break;
  }
  if (byte > 0x20 && byte < 0x7F) return std::string("'") + char(byte) + "' (" + HexText(byte, 2) + ")";
  return "byte " + HexText(byte, 2);
}

// A default bitset is all zeros and would refuse every record, so all counts stay allowed until
// AllowCounts narrows them.
RecordReader::RecordReader() { allowedCounts_.set(); }

void RecordReader::Reset() {
  state_ = State::Idle;
  length_ = 0;
  expected_ = 0;
}

void RecordReader::Begin() {
  state_ = State::InRecord;
  text_[0] = ':';
  length_ = 1;
  expected_ = 0;
}

RecordReader::Result RecordReader::Refuse(std::string reason) {
  reason_ = std::move(reason);
  state_ = State::Skipping;
  length_ = 0;
  expected_ = 0;
  return Result::Refused;
}

RecordReader::Result RecordReader::Feed(std::uint8_t byte) {
  switch (state_) {
    case State::Idle:
      if (byte == ':') {
        Begin();
        return Result::Pending;
      }
      // One refusal for a whole run of bytes between records: the rest are skipped unanswered.
      reason_ = "stray " + DescribeByte(byte) + " outside a record";
      state_ = State::Skipping;
      return Result::Stray;

    case State::Skipping:
      if (byte == ':') Begin();
      return Result::Pending;

    case State::InRecord:
      break;
  }

  if (byte == ':') {
    // The host gave up on the record and began the next one: refuse the old, read the new.
    std::string reason = "cut short after " + std::to_string(length_) + " characters";
    if (expected_ != 0) reason += " of " + std::to_string(expected_);
    reason += " by a new ':'";
    // Refuse zeroes length_ and expected_, so the text is built before it; Begin comes after,
    // because Refuse leaves the state at Skipping.
    Refuse(std::move(reason));
    Begin();
    return Result::Refused;
  }
  const int nibble = HexValue(byte);
  if (nibble < 0) {
    const std::string where = "character " + std::to_string(length_ + 1) + " is ";
    if ((byte >= 'a' && byte <= 'f'))
      return Refuse(where + "lower-case " + DescribeByte(byte) + "; hex digits must be upper case");
    return Refuse(where + DescribeByte(byte) + ", not an upper-case hex digit");
  }

  text_[length_] = char(byte);
  // The ':' takes character 0, so digits pair up from character 1. With length_ 4, index is 3 / 2
  // = 1 and 3 % 2 = 1: the low half of the second byte.
  const std::size_t index = (length_ - 1) / 2;
  if ((length_ - 1) % 2 == 0) {
    bytes_[index] = std::uint8_t(nibble << 4);
  } else {
    bytes_[index] = std::uint8_t(bytes_[index] | nibble);
  }
  ++length_;

  if (length_ == 3) {
    const std::uint8_t count = bytes_[0];
    if (!allowedCounts_.test(count)) return Refuse("byte count " + HexText(count, 2) + " belongs to no record kind");
    // 11 is the ':' plus two digits each for count, two address bytes, type and checksum. A count
    // of 16 gives 43; 255 gives 521, exactly the size of text_.
    expected_ = 11 + 2 * std::size_t(count);
  }
  if (expected_ != 0 && length_ == expected_) return Complete();
  return Result::Pending;
}

RecordReader::Result RecordReader::Complete() {
  const std::size_t byteCount = (length_ - 1) / 2;  // count, address (2), type, data, checksum
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < byteCount; ++i) sum += bytes_[i];
  const std::uint8_t checksum = bytes_[byteCount - 1];
  // The two's complement of the low sum byte: a sum of 0x1FE gives 02, and a low byte of 00 gives
  // 0x100, which narrows to 00.
  const std::uint8_t expected = std::uint8_t(0x100u - (sum & 0xFFu));
  if (checksum != expected) return Refuse("checksum " + HexText(checksum, 2) + ", expected " + HexText(expected, 2));

  last_.count = bytes_[0];
  last_.address = std::uint16_t((bytes_[1] << 8) | bytes_[2]);
  last_.type = bytes_[3];
  last_.data = std::span<const std::uint8_t>(bytes_.data() + 4, last_.count);
  last_.checksum = checksum;
  last_.text = std::string_view(text_.data(), length_);
  state_ = State::Idle;
  // Only the counters are cleared: last_ points into bytes_ and text_, which must keep their
  // contents for the caller.
  length_ = 0;
  expected_ = 0;
  return Result::Record;
}

}  // namespace kup::sim
