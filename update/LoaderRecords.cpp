#include "update/LoaderRecords.h"

#include <array>
#include <stdexcept>

#include "update/LoaderSettings.h"

namespace kup::update {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

constexpr void PutByte(char* at, std::uint8_t value) {
  at[0] = HexDigits[value >> 4];
  at[1] = HexDigits[value & 0x0F];
}

// ':' count, address 0x0000, type, data, checksum: the records whose text is not taken from
// the image. Built at compile time so the security record is a constant of the program.
template <std::size_t N>
constexpr std::array<char, 11 + 2 * N> MakeRecord(std::uint8_t type, const std::array<std::uint8_t, N>& data) {
  std::array<char, 11 + 2 * N> text{};
  text[0] = ':';
  std::uint8_t sum = static_cast<std::uint8_t>(N + type);
  PutByte(&text[1], static_cast<std::uint8_t>(N));
  PutByte(&text[3], 0x00);
  PutByte(&text[5], 0x00);
  PutByte(&text[7], type);
  for (std::size_t i = 0; i < N; ++i) {
    PutByte(&text[9 + 2 * i], data[i]);
    sum = static_cast<std::uint8_t>(sum + data[i]);
  }
  PutByte(&text[9 + 2 * N], static_cast<std::uint8_t>(0x100 - sum));
  return text;
}

constexpr std::uint8_t SecurityType = 0xB0;
constexpr auto SecurityText = MakeRecord(SecurityType, SecurityCode);
static_assert(SecurityText.size() == SecurityRecordLength);
static_assert(MakeRecord(SecurityType, ErasePayload).size() == EraseRecordLength);

}  // namespace

std::string_view SecurityRecord() { return {SecurityText.data(), SecurityText.size()}; }

std::string EraseRecord(int chip) {
  if (chip < 1 || chip > 7) throw std::out_of_range("flash chip number must be 1 to 7");
  const auto text = MakeRecord(static_cast<std::uint8_t>(SecurityType + chip), ErasePayload);
  return {text.data(), text.size()};
}

std::uint8_t BuildDataRecord(const BlockRecord& block, std::string& text) {
  const std::uint16_t number = block.number;
  const std::uint8_t head[3] = {static_cast<std::uint8_t>((number >> 2) & 0xFF),
                                static_cast<std::uint8_t>((number << 6) & 0xFF),
                                static_cast<std::uint8_t>(number >> 8)};
  // resize() keeps the buffer once it is large enough: one allocation for a whole run.
  text.resize(DataRecordLength);
  char* at = text.data();
  at[0] = ':';
  PutByte(at + 1, 0x40);
  std::uint8_t sum = 0x40;
  at += 3;
  for (std::uint8_t b : head) {
    PutByte(at, b);
    at += 2;
    sum = static_cast<std::uint8_t>(sum + b);
  }
  // The 64 data bytes and the stored checksum: the checksum is taken, not computed.
  for (std::size_t i = 0; i < BlockDataSize + 1; ++i) {
    PutByte(at, block.bytes[i]);
    at += 2;
    sum = static_cast<std::uint8_t>(sum + block.bytes[i]);
  }
  return sum;
}

}  // namespace kup::update
