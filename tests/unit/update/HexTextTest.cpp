/*
 * Checks hex formatting with a table of value, least digit count and expected text: short values
 * gain leading zeros, while wider ones keep every digit, as 0x123 at 2 digits gives "123".
 */
#include "update/HexText.h"

#include <gtest/gtest.h>

#include <string>

namespace kup::update {
namespace {

TEST(HexText, UpperCaseZeroPaddedToTheWidthAndNeverCut) {
  struct Case {
    unsigned value;
    int digits;
    const char* text;
  };
  const Case cases[] = {
      {0x0B, 2, "0B"},
      {0xAB, 2, "AB"},
      {0x00, 2, "00"},
      {0xAB, 4, "00AB"},
      {0x1F3C0, 5, "1F3C0"},
      {0x40, 5, "00040"},
      {0x123, 2, "123"},
      {0xFFFFFFFFu, 8, "FFFFFFFF"},
      {0xFFFFFFFFu, 2, "FFFFFFFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexText(c.value, c.digits), c.text) << c.value << " in " << c.digits << " digits";
  }
}

}  // namespace
}  // namespace kup::update
