// The line-event wait of a Windows port over drivers without modem lines, against a model of
// Wine's driver on a pseudo-terminal and against scripted drivers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <utility>
#include <ostream>
#include <vector>

#include "platform/CommEventWait.h"
#include "platform/CommTypes.h"

namespace kup::platform {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

constexpr std::uint32_t NotSupported = 50;
constexpr std::uint32_t Aborted = 995;
constexpr std::uint32_t InvalidParameter = 87;
constexpr std::uint32_t GenFailure = 31;
constexpr CommEventWait::Codes Codes{NotSupported, Aborted};

// The serial component's mask: RXCHAR TXEMPTY CTS DSR RLSD BREAK RING.
constexpr std::uint32_t ComponentMask = 381;
constexpr std::uint32_t WithoutModemEvents = EV_RXCHAR | EV_TXEMPTY | EV_BREAK;

// Wine's driver on a pseudo-terminal: no modem lines. A wait whose mask holds a modem event
// is refused at once; any other wait ends with an event if a character is there as it
// begins, and is given up (aborted) otherwise.
class PtyDriver : public CommEventWait::Driver {
 public:
  std::uint32_t SetMask(std::uint32_t mask) override {
    std::lock_guard<std::mutex> lock(mutex_);
    masks_.push_back(mask);
    mask_ = mask;
    owedMaskChange_ = late;
    return 0;
  }

  std::uint32_t Wait(std::uint32_t& events) override {
    std::uint32_t mask = 0;
    std::function<void(int)> hook;
    int wait = 0;
    bool owed = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      mask = mask_;  // the wait begins with the mask of this moment
      wait = ++waits_;
      hook = duringWait;
      owed = std::exchange(owedMaskChange_, false);
    }
    if (hook) hook(wait);
    std::lock_guard<std::mutex> lock(mutex_);
    if (owed) {
      // The end of a mask change from before this wait began, handed to it.
      events = 0;
      return 0;
    }
    if (mask == 0) return InvalidParameter;
    if (mask & CommEventWait::ModemEvents) return NotSupported;
    if ((mask & EV_RXCHAR) && received_) {
      events = EV_RXCHAR;
      return 0;
    }
    return Aborted;
  }

  std::uint32_t ModemStatus() override { return NotSupported; }

  void Receive() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_ = true;
  }
  std::vector<std::uint32_t> Masks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return masks_;
  }
  int Waits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_;
  }

  // Runs inside the n-th wait, after it began (set before the wait starts).
  std::function<void(int)> duringWait;
  // A mask change ends the next wait, begun after it, with no events: Wine on a busy machine.
  bool late = false;

 private:
  bool owedMaskChange_ = false;
  std::mutex mutex_;
  std::uint32_t mask_ = 0;
  std::vector<std::uint32_t> masks_;
  int waits_ = 0;
  bool received_ = false;
};

TEST(CommEventWait, TheComponentsMaskOnALineWithoutModemLinesGivesTheEventsItHas) {
  PtyDriver driver;
  CommEventWait events(Codes, 1ms, 1ms);
  ASSERT_EQ(events.SetMask(driver, ComponentMask), 0u);
  // Refused, then given up twice: the third plain wait finds the character.
  driver.duringWait = [&](int wait) {
    if (wait == 4) driver.Receive();
  };
  std::uint32_t happened = 0;
  EXPECT_EQ(events.Wait(driver, happened), 0u);
  EXPECT_EQ(happened, EV_RXCHAR);
  EXPECT_EQ(driver.Waits(), 4);
  EXPECT_TRUE(events.Modemless());
  // The modem events were dropped once, and stay dropped for this open port.
  ASSERT_EQ(events.SetMask(driver, ComponentMask), 0u);
  EXPECT_THAT(driver.Masks(), ElementsAre(ComponentMask, WithoutModemEvents, WithoutModemEvents));
  EXPECT_EQ(events.Wait(driver, happened), 0u);
  EXPECT_EQ(driver.Waits(), 5);
}

// The end our own reduction of the mask owed, reaching the wait begun after it, is no event
// and no mask change of the caller's: the wait goes on until the character comes.
TEST(CommEventWait, AnEndWithNoEventThatNoMaskChangeExplainsIsWaitedPast) {
  PtyDriver driver;
  CommEventWait events(Codes, 1ms, 1ms);
  ASSERT_EQ(events.SetMask(driver, ComponentMask), 0u);
  driver.late = true;  // from the reduction on
  driver.duringWait = [&](int wait) {
    if (wait == 4) driver.Receive();
  };
  std::uint32_t happened = 0xDEAD;
  EXPECT_EQ(events.Wait(driver, happened), 0u);
  EXPECT_EQ(happened, EV_RXCHAR);
  // Refused; ended by the owed change; given up once; the character.
  EXPECT_EQ(driver.Waits(), 4);
  EXPECT_THAT(driver.Masks(), ElementsAre(ComponentMask, WithoutModemEvents));
}

TEST(CommEventWait, ClearingTheMaskEndsAWaitTheDriverGaveUp) {
  PtyDriver driver;
  CommEventWait events(Codes, 1ms, 1ms);
  ASSERT_EQ(events.SetMask(driver, EV_RXCHAR), 0u);
  // As the close does it: the mask is cleared while the second wait is under way.
  driver.duringWait = [&](int wait) {
    if (wait == 2) {
      EXPECT_EQ(events.SetMask(driver, 0), 0u);
    }
  };
  std::uint32_t happened = 0xDEAD;
  EXPECT_EQ(events.Wait(driver, happened), 0u);
  EXPECT_EQ(happened, 0u);
  EXPECT_EQ(driver.Waits(), 2);  // not begun again on the cleared mask
  EXPECT_THAT(driver.Masks(), ElementsAre(EV_RXCHAR, 0u));
}

// From another thread while the wait is blocked: a mask change ends it with no events, the
// close ends it as aborted. The futures' bound only catches a hang.
struct Interruption {
  const char* what;
  std::uint32_t firstMask;
  std::chrono::milliseconds retryPause;
  std::chrono::milliseconds longestPause;
  std::function<void(CommEventWait&, PtyDriver&)> interrupt;
  std::uint32_t code;
};

void PrintTo(const Interruption& c, std::ostream* os) { *os << c.what; }

class CommEventWaitInterrupted : public ::testing::TestWithParam<Interruption> {};

TEST_P(CommEventWaitInterrupted, EndsTheWait) {
  const Interruption& c = GetParam();
  PtyDriver driver;
  CommEventWait events(Codes, c.retryPause, c.longestPause);
  ASSERT_EQ(events.SetMask(driver, c.firstMask), 0u);
  std::uint32_t happened = 0xDEAD;
  auto wait = std::async(std::launch::async, [&] { return events.Wait(driver, happened); });
  EXPECT_EQ(wait.wait_for(100ms), std::future_status::timeout) << c.what << ": ended without an event";
  c.interrupt(events, driver);
  ASSERT_EQ(wait.wait_for(10s), std::future_status::ready) << c.what << ": still waiting";
  EXPECT_EQ(wait.get(), c.code) << c.what;
  if (c.code == 0) {
    EXPECT_EQ(happened, 0u) << c.what;
  }
  // Given up again and again in those 100 ms, the wait was begun ever more rarely: 1, 2,
  // 4, ... ms apart, 8 waits at most (a pause of a constant 1 ms would make dozens).
  EXPECT_LE(driver.Waits(), 8) << c.what;
}

const auto ClearMask = [](CommEventWait& events, PtyDriver& driver) { events.SetMask(driver, 0); };
const auto Close = [](CommEventWait& events, PtyDriver&) { events.Close(); };

INSTANTIATE_TEST_SUITE_P(Cases, CommEventWaitInterrupted,
                         ::testing::Values(
                             // Only events the line cannot have: the wait sleeps without asking the driver.
                             Interruption{"modem events only, mask cleared", EV_CTS | EV_RING, 1ms, 1ms, ClearMask, 0},
                             Interruption{"modem events only, closed", EV_CTS | EV_RING, 1ms, 1ms, Close, Aborted},
                             // Pausing between tries for longer than the test lasts.
                             Interruption{"pausing, mask cleared", ComponentMask, 1h, 1h, ClearMask, 0},
                             Interruption{"pausing, closed", ComponentMask, 1h, 1h, Close, Aborted},
                             // Pausing ever longer on a silent line, from 1 ms on.
                             Interruption{"pausing longer, mask cleared", ComponentMask, 1ms, 1h, ClearMask, 0},
                             Interruption{"pausing longer, closed", ComponentMask, 1ms, 1h, Close, Aborted}));

// The pause after the n-th wait given up in a row: doubled each time from the first pause,
// never beyond the longest, never below the first.
struct Pause {
  int givenUp;
  std::chrono::milliseconds retryPause;
  std::chrono::milliseconds longestPause;
  std::chrono::milliseconds pause;
};

TEST(CommEventWait, ThePauseDoublesWhileTheLineStaysSilentUpToTheLongest) {
  const Pause cases[] = {
      {1, 50ms, 2000ms, 50ms},
      {2, 50ms, 2000ms, 100ms},
      {3, 50ms, 2000ms, 200ms},
      {6, 50ms, 2000ms, 1600ms},
      {7, 50ms, 2000ms, 2000ms},
      {1000, 50ms, 2000ms, 2000ms},
      {1 << 16, 50ms, 2000ms, 2000ms},
      {0, 50ms, 2000ms, 50ms},  // before any wait was given up
      {5, 50ms, 50ms, 50ms},    // no growth asked for
      {5, 50ms, 10ms, 50ms},    // a longest pause below the first one is the first
      {40, 1ms, 1h, 1h},        // no overflow on the way to a long bound
  };
  for (const Pause& c : cases) {
    EXPECT_EQ(CommEventWait::PauseAfter(c.givenUp, c.retryPause, c.longestPause), c.pause)
        << c.givenUp << " given up, " << c.retryPause.count() << " to " << c.longestPause.count() << " ms";
  }
}

TEST(CommEventWait, AWaitOnAClosedPortDoesNotReachTheDriver) {
  PtyDriver driver;
  CommEventWait events(Codes, 1ms, 1ms);
  events.SetMask(driver, EV_RXCHAR);
  events.Close();
  std::uint32_t happened = 0;
  EXPECT_EQ(events.Wait(driver, happened), Aborted);
  EXPECT_EQ(driver.Waits(), 0);
}

// A driver that answers every wait with one code and the modem status with another.
class ScriptedDriver : public CommEventWait::Driver {
 public:
  ScriptedDriver(std::uint32_t waitCode, std::uint32_t modemCode, std::vector<std::uint32_t> setMaskCodes = {})
      : waitCode_(waitCode), modemCode_(modemCode), setMaskCodes_(std::move(setMaskCodes)) {}
  std::uint32_t SetMask(std::uint32_t mask) override {
    masks.push_back(mask);
    const std::size_t call = masks.size() - 1;
    return call < setMaskCodes_.size() ? setMaskCodes_[call] : 0;
  }
  std::uint32_t Wait(std::uint32_t&) override {
    ++waits;
    return waitCode_;
  }
  std::uint32_t ModemStatus() override { return modemCode_; }

  std::vector<std::uint32_t> masks;
  int waits = 0;

 private:
  std::uint32_t waitCode_, modemCode_;
  std::vector<std::uint32_t> setMaskCodes_;
};

struct PassedOn {
  const char* what;
  std::uint32_t mask;
  std::uint32_t waitCode;
  std::uint32_t modemCode;
  std::vector<std::uint32_t> setMaskCodes;
  std::uint32_t code;  // what the wait gives
  int waits;
  std::vector<std::uint32_t> masks;  // what the driver was given
};

void PrintTo(const PassedOn& c, std::ostream* os) { *os << c.what; }

class CommEventWaitPassesOn : public ::testing::TestWithParam<PassedOn> {};

TEST_P(CommEventWaitPassesOn, TheSystemsAnswer) {
  const PassedOn& c = GetParam();
  ScriptedDriver driver(c.waitCode, c.modemCode, c.setMaskCodes);
  CommEventWait events(Codes, 1ms, 1ms);
  events.SetMask(driver, c.mask);
  std::uint32_t happened = 0xDEAD;
  EXPECT_EQ(events.Wait(driver, happened), c.code) << c.what;
  EXPECT_EQ(happened, 0xDEADu) << c.what;
  EXPECT_EQ(driver.waits, c.waits) << c.what;
  EXPECT_EQ(driver.masks, c.masks) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommEventWaitPassesOn,
    ::testing::Values(
        // An aborted wait on a line that has modem lines was ended by someone: no retry.
        PassedOn{"aborted, modem lines", ComponentMask, Aborted, 0, {}, Aborted, 1, {ComponentMask}},
        // "Not supported" without modem events in the mask is the driver's last word.
        PassedOn{
            "not supported, no modem events", EV_RXCHAR, NotSupported, NotSupported, {}, NotSupported, 1, {EV_RXCHAR}},
        PassedOn{"another failure", ComponentMask, GenFailure, NotSupported, {}, GenFailure, 1, {ComponentMask}},
        // Dropping the modem events fails: that failure is the answer.
        PassedOn{"the reduced mask refused",
                 ComponentMask,
                 NotSupported,
                 NotSupported,
                 {0, GenFailure},
                 GenFailure,
                 1,
                 {ComponentMask, WithoutModemEvents}}));

}  // namespace
}  // namespace kup::platform
