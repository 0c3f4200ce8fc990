#pragma once
// A value in upper-case hexadecimal, zero-padded to at least `digits` digits and without a
// prefix ("0B", "1F3C0"): how the tools name bytes, counts and addresses in their messages.
#include <cstdio>
#include <string>

namespace kup::update {

inline std::string HexText(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

}  // namespace kup::update
