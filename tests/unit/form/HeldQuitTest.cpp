// A quit asked for inside a handler ends the program only once control is back in the loop.
#include <gtest/gtest.h>

#include <optional>

#include "ui/form/HeldQuit.h"

namespace kup::test {
namespace {

using ui::form::HeldQuit;

TEST(HeldQuitTest, ARequestIsHeldWhileAHandlerRunsAndReleasedOnceBackInTheLoop) {
  HeldQuit quit;
  EXPECT_EQ(quit.Release(true), std::nullopt);  // nothing asked for
  quit.Request(0);
  EXPECT_EQ(quit.Release(false), std::nullopt);  // inside a handler: held
  EXPECT_EQ(quit.Release(false), std::nullopt);
  EXPECT_EQ(quit.Release(true), 0);
  EXPECT_EQ(quit.Release(true), std::nullopt);  // released once
}

TEST(HeldQuitTest, TheLatestRequestsExitCodeIsTheOneReleased) {
  HeldQuit quit;
  quit.Request(3);
  quit.Request(7);
  EXPECT_EQ(quit.Release(true), 7);
}

}  // namespace
}  // namespace kup::test
