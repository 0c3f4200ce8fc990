// The dialog's place on the screen, as a figure: the middle of the screen for the window's
// size (the window-level check, with a task bar's work area, is tests/wine/display).
#include "ui/win32/Centring.h"

#include <gtest/gtest.h>

namespace {

using kup::ui::win32::CentredOrigin;
using kup::ui::win32::Origin;

TEST(Centring, TheWindowsMiddleIsTheScreensMiddle) {
  const struct {
    int screenWidth, screenHeight, windowWidth, windowHeight;
    Origin origin;
  } cases[] = {
      {1024, 768, 481, 156, {271, 306}},
      {640, 480, 481, 157, {79, 161}},  // an odd difference: the half rounds toward zero
      {481, 157, 481, 157, {0, 0}},
      {400, 300, 481, 321, {-40, -10}},  // larger than the screen: it overhangs both sides
      {1280, 1024, 0, 0, {640, 512}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CentredOrigin(c.screenWidth, c.screenHeight, c.windowWidth, c.windowHeight), c.origin)
        << c.screenWidth << "x" << c.screenHeight << ", window " << c.windowWidth << "x" << c.windowHeight;
  }
}

}  // namespace
