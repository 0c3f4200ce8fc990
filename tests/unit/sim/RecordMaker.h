#pragma once
// Record texts made by hand for the loader's tests, right or wrong on purpose; independent of
// the updater's own record builder.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kup::sim::test {

inline std::string HexByte(unsigned value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

// ':' LL AAAA TT data CC with LL = data.size() and the checksum that makes the record sound.
inline std::string MakeRecord(std::uint16_t address, std::uint8_t type, const std::vector<std::uint8_t>& data) {
  unsigned sum = unsigned(data.size()) + (address >> 8) + (address & 0xFFu) + type;
  std::string text = ":" + HexByte(unsigned(data.size())) + HexByte(address >> 8) + HexByte(address) + HexByte(type);
  for (std::uint8_t b : data) {
    text += HexByte(b);
    sum += b;
  }
  return text + HexByte(0x100u - (sum & 0xFFu));
}

// The data record of block `block` whose 64 bytes all are `fill`.
inline std::string MakeDataRecord(int block, std::uint8_t fill) {
  return MakeRecord(std::uint16_t(block * 64), std::uint8_t(block >> 8), std::vector<std::uint8_t>(64, fill));
}

// The same text with its last two digits (the checksum) replaced.
inline std::string WithChecksum(std::string text, std::uint8_t checksum) {
  return text.substr(0, text.size() - 2) + HexByte(checksum);
}

}  // namespace kup::sim::test
