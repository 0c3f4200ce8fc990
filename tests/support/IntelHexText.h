/*
 * Builds records as text, one line each: Data, Linear and Segment choose the type and payload, and
 * HexLine adds the count, address and checksum, while EndOfFile is a ready-made last line.
 */
#pragma once
// Intel HEX lines for tests, with their checksums made right.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kup::image::test {

inline std::string HexLine(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                  static_cast<std::uint8_t>(address & 0xFF), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  std::uint8_t sum = 0;
  for (auto b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  // The two's complement makes all bytes of the line add up to 0 modulo 256. Linear(0x0800) gives
  // 02 00 00 04 08 00, sum 0x0E, so F2 follows and the line is :020000040800F2; a sum of 0 wraps
  // to 00.
  bytes.push_back(static_cast<std::uint8_t>(0x100 - sum));
  std::string line = ":";
  char digits[3];
  for (auto b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", b);
    line += digits;
  }
  return line + "\n";
}

inline std::string Data(std::uint16_t address, const std::vector<std::uint8_t>& data) {
  return HexLine(0x00, address, data);
}
inline std::string Linear(std::uint16_t upper) {
  return HexLine(0x04, 0, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
}
inline std::string Segment(std::uint16_t segment) {
  return HexLine(0x02, 0, {static_cast<std::uint8_t>(segment >> 8), static_cast<std::uint8_t>(segment)});
}
inline const std::string EndOfFile = ":00000001FF\n";

}  // namespace kup::image::test
