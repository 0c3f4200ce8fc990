// The logos' recolouring: exactly silver becomes the face colour, every other colour stays.
#include "ui/win32/Pictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using kup::ui::win32::ReplaceColour;
using kup::ui::win32::Silver;

TEST(Pictures, OnlyExactSilverTakesTheFaceColour) {
  constexpr std::uint32_t Face = 0x00F0F0F0;
  const struct {
    std::uint32_t before, after;
  } cases[] = {
      {0x00C0C0C0, Face},        // the background
      {0xFFC0C0C0, Face},        // whatever a DIB keeps in its fourth byte
      {0x00808080, 0x00808080},  // the grey of the upper logo
      {0x00000000, 0x00000000},  // black
      {0x00FF0000, 0x00FF0000},  // the artwork's red
      {0x00C0C0C1, 0x00C0C0C1},  // near silver is not silver
      {0x00C1C0C0, 0x00C1C0C0}, {0x00C0BFC0, 0x00C0BFC0},
  };
  std::vector<std::uint32_t> pixels;
  for (const auto& c : cases) pixels.push_back(c.before);
  ReplaceColour(pixels.data(), pixels.size(), Silver, Face);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    EXPECT_EQ(pixels[i], cases[i].after) << std::hex << "pixel 0x" << cases[i].before;
  }
}

}  // namespace
