// The text of an errno value, taken with strerror_r: strerror's own, byte for byte, for known
// codes and unknown ones.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/ErrnoText.h"

namespace kup::platform {
namespace {

TEST(ErrnoText, SaysWhatStrerrorSaysForEveryCode) {
  for (int code = -2; code <= 200; ++code) {
    EXPECT_EQ(ErrnoText(code), std::string(std::strerror(code))) << "errno " << code;
  }
  EXPECT_EQ(ErrnoText(123456), std::string(std::strerror(123456)));
}

TEST(ErrnoText, NamesTheCommonOnes) {
  EXPECT_EQ(ErrnoText(ENOENT), "No such file or directory");
  EXPECT_EQ(ErrnoText(EBUSY), "Device or resource busy");
  EXPECT_EQ(ErrnoText(123456), "Unknown error 123456");
}

}  // namespace
}  // namespace kup::platform
