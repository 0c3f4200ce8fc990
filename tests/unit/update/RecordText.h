#pragma once
// Reads a loader record text back into its bytes, for checks that must not trust the builder.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace kup::update::test {

// True when text is ':' and upper-case hex digit pairs, nothing else.
inline bool IsRecordText(std::string_view text) {
  if (text.size() < 11 || text[0] != ':' || text.size() % 2 == 0) return false;
  for (char c : text.substr(1))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

inline std::vector<std::uint8_t> RecordBytes(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  for (std::size_t i = 1; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
  return bytes;
}

// The sum of every byte from the count to the checksum, mod 256; 0 for a sound record.
inline std::uint8_t RecordSum(std::string_view text) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : RecordBytes(text)) sum = static_cast<std::uint8_t>(sum + b);
  return sum;
}

}  // namespace kup::update::test
