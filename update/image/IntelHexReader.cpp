#include "update/image/IntelHexReader.h"

#include <algorithm>
#include <array>

#include "update/HexText.h"

namespace kup::image {

namespace {

using update::HexText;

constexpr std::uint8_t DataRecord = 0x00;
constexpr std::uint8_t EndOfFileRecord = 0x01;
constexpr std::uint8_t SegmentAddressRecord = 0x02;
constexpr std::uint8_t StartSegmentAddressRecord = 0x03;
constexpr std::uint8_t LinearAddressRecord = 0x04;
constexpr std::uint8_t StartLinearAddressRecord = 0x05;

// One past the highest byte of block 0xFFFE: block 0xFFFF is the image's terminator.
constexpr std::uint32_t BlockReach = 0xFFFFu * 64u;

// Returns -1 for a character that is no hex digit, so ByteOf may be used only on digits already
// checked.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte of two digits that HexValue took.
std::uint8_t ByteOf(char high, char low) { return static_cast<std::uint8_t>(HexValue(high) * 16 + HexValue(low)); }

// A space or control character would be invisible in quotes, so it is given by its code, as is a
// byte above 0x7E.
std::string Shown(char c) {
  if (c >= 0x21 && c <= 0x7E) return std::string("'") + c + "'";
  return "byte 0x" + HexText(static_cast<std::uint8_t>(c), 2);
}

}  // namespace

std::string StartAddressText(const StartAddress& start) {
  const std::string type = " (record type " + HexText(start.type, 2) + ")";
  if (start.type == StartSegmentAddressRecord)
    return HexText(start.value >> 16, 4) + ":" + HexText(start.value & 0xFFFF, 4) + type;
  return "0x" + HexText(start.value, 8) + type;
}

// reach_ is declared before the two vectors and so is initialised first; both take their size from
// it.
IntelHexReader::IntelHexReader(std::uint32_t reach)
    : reach_(std::min(reach, BlockReach)), bytes_(reach_, 0xFF), written_(reach_, false) {}

// Returns false so that a caller can record the fault and leave in one statement.
bool IntelHexReader::Fail(std::size_t lineNumber, const std::string& what) {
  error_ = "line " + std::to_string(lineNumber) + ": " + what;
  return false;
}

bool IntelHexReader::Read(std::string_view text) {
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a line feed; then the whole rest is taken and the loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // CR LF line ends and trailing blanks are common; blank lines carry nothing.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (!ReadLine(line, lineNumber)) return false;
  }
  if (!ended_) return Fail(lineNumber + 1, "the file ends without an end-of-file record (type 01)");
  return true;
}

bool IntelHexReader::ReadLine(std::string_view line, std::size_t lineNumber) {
  if (ended_) return Fail(lineNumber, "record after the end-of-file record");
  if (line[0] != ':') return Fail(lineNumber, "a record must begin with ':', not " + Shown(line[0]));
  const std::string_view digits = line.substr(1);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (HexValue(digits[i]) < 0)
      return Fail(lineNumber, Shown(digits[i]) + " at column " + std::to_string(i + 2) + " is not a hex digit");
  }
  if (digits.size() % 2 != 0) return Fail(lineNumber, "odd number of hex digits");

  const std::size_t size = digits.size() / 2;
  // Byte count, two address bytes, type and checksum at the least.
  if (size < 5) return Fail(lineNumber, "too short for a record");
  const std::size_t count = ByteOf(digits[0], digits[1]);
  if (size != count + 5)
    return Fail(lineNumber, "byte count " + std::to_string(count) + " does not match the " + std::to_string(size - 5) +
                                " data bytes of the record");
  std::array<std::uint8_t, 255 + 5> record{};
  for (std::size_t i = 0; i < size; ++i) record[i] = ByteOf(digits[2 * i], digits[2 * i + 1]);
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum = static_cast<std::uint8_t>(sum + record[i]);
  if (sum != 0) {
    const std::uint8_t stored = record[size - 1];
    const auto expected = static_cast<std::uint8_t>(stored - sum);
    return Fail(lineNumber,
                "checksum 0x" + HexText(stored, 2) + " is wrong, the record needs " + "0x" + HexText(expected, 2));
  }

  const std::uint32_t offset = static_cast<std::uint32_t>(record[1] << 8 | record[2]);
  const std::uint8_t type = record[3];
  const std::uint8_t* data = record.data() + 4;
  switch (type) {
    case DataRecord:
      for (std::size_t i = 0; i < count; ++i) {
        // Intel's rule: with segment addresses the offset wraps within the segment; with
        // linear addresses it runs on.
        const std::uint64_t address =
            segmented_ ? std::uint64_t{base_} + ((offset + i) & 0xFFFF) : std::uint64_t{base_} + offset + i;
        if (address >= reach_)
          return Fail(lineNumber, "data at 0x" + HexText(static_cast<std::uint32_t>(address), 5) +
                                      " is out of the loader's reach (0x" + HexText(0, 5) + " to " + "0x" +
                                      HexText(reach_ - 1, 5) + ")");
        const auto at = static_cast<std::uint32_t>(address);
        if (written_[at]) return Fail(lineNumber, "the byte at 0x" + HexText(at, 5) + " is written twice");
        written_[at] = true;
        bytes_[at] = data[i];
        ++bytesWritten_;
      }
      return true;
    case EndOfFileRecord:
      if (count != 0) return Fail(lineNumber, "the end-of-file record carries data");
      ended_ = true;
      return true;
    case SegmentAddressRecord:
    case LinearAddressRecord: {
      if (count != 2)
        return Fail(lineNumber, "an address record (type " + HexText(type, 2) + ") needs 2 data bytes, not " +
                                    std::to_string(count));
      if (offset != 0) return Fail(lineNumber, "the address field of an address record must be 0000");
      const std::uint32_t value = static_cast<std::uint32_t>(data[0] << 8 | data[1]);
      segmented_ = type == SegmentAddressRecord;
      base_ = segmented_ ? value << 4 : value << 16;
      return true;
    }
    case StartSegmentAddressRecord:
    case StartLinearAddressRecord: {
      // Where a CPU would begin: nothing to place. Its address field is not ours to judge.
      if (count != 4)
        return Fail(lineNumber, "a start address record (type " + HexText(type, 2) + ") needs 4 data bytes, not " +
                                    std::to_string(count));
      if (start_) return Fail(lineNumber, "a second start address record");
      start_ = StartAddress{
          type, std::uint32_t{data[0]} << 24 | std::uint32_t{data[1]} << 16 | std::uint32_t{data[2]} << 8 | data[3]};
      return true;
    }
    default:
      return Fail(lineNumber, "record type " + HexText(type, 2) + " is not supported (only 00 to 05)");
  }
}

}  // namespace kup::image
