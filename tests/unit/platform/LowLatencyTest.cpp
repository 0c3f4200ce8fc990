// The low-latency rule of the open and the close, on a model of the driver's flag: what the
// open turns on the close gives back, and nothing else is ever touched.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "platform/posix/LowLatency.h"

namespace kup::platform {
namespace {

// The driver's low-latency flag, and every change asked of it.
class LatencyDriver : public posix::TtyCalls {
 public:
  bool on = false;
  int readError = 0;  // LowLatency fails with it: a tty without the setting
  int setError = 0;   // SetLowLatency fails with it
  std::vector<bool> asked;

  int LowLatency(int, bool& value) override {
    if (readError != 0) {
      return readError;
    }
    value = on;
    return 0;
  }
  int SetLowLatency(int, bool value) override {
    asked.push_back(value);
    if (setError != 0) {
      return setError;
    }
    on = value;
    return 0;
  }
};

TEST(LowLatency, TheCloseGivesBackWhatTheOpenTurnedOnAndNothingElse) {
  struct Case {
    const char* what;
    bool onBefore;
    int readError;
    int setErrorAtOpen;
    int setErrorAtClose;
    bool turnedOn;
    bool onWhileOpen;
    bool onAfterClose;
    std::vector<bool> asked;
  };
  const Case cases[] = {
      {"an adapter at its default", false, 0, 0, 0, true, true, false, {true, false}},
      {"a pty: no such setting", false, ENOTTY, 0, 0, false, false, false, {}},
      {"on already: the user's own, kept", true, 0, 0, 0, false, true, true, {}},
      {"the driver refuses", false, 0, EINVAL, 0, false, false, false, {true}},
      {"unplugged before the close", false, 0, 0, EIO, true, true, true, {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LatencyDriver driver;
    driver.on = c.onBefore;
    driver.readError = c.readError;
    driver.setError = c.setErrorAtOpen;
    const bool turnedOn = posix::AskLowLatency(driver, 3);
    EXPECT_EQ(turnedOn, c.turnedOn);
    EXPECT_EQ(driver.on, c.onWhileOpen);
    driver.setError = c.setErrorAtClose;
    posix::GiveLowLatencyBack(driver, 3, turnedOn);
    EXPECT_EQ(driver.on, c.onAfterClose);
    EXPECT_EQ(driver.asked, c.asked);
  }
}

}  // namespace
}  // namespace kup::platform
