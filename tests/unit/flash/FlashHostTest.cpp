// kup-flash's host on the console main thread: how its idle wait ends (a posted call, the
// next tick, its bound) and that the wait itself dispatches nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "single/FlashHost.h"
#include "single/RunOutput.h"
#include "platform/ConsoleMainThread.h"

namespace kup::flash {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far beyond anything the tests wait for: reached only if a wake-up is lost (a hang guard,
// not a measure of speed).
constexpr auto Hang = 30s;

struct HostFixture : ::testing::Test {
  explicit HostFixture(Clock::duration tick = 1h)
      : output(stdout, stderr, ProgressDisplay::Style::None), host(mainThread, output, 1, tick) {}
  platform::ConsoleMainThread mainThread;
  ConsoleOutput output;
  FlashHost host;
};

TEST_F(HostFixture, ACallPostedFromAnotherThreadEndsTheWaitAndRunsAtTheNextProcessing) {
  std::atomic<bool> ran{false};
  std::thread poster([&] {
    std::this_thread::sleep_for(20ms);
    mainThread.Post([&] { ran = true; });
  });
  const auto start = Clock::now();
  host.WaitForMessages(std::chrono::duration_cast<std::chrono::milliseconds>(2 * Hang));
  EXPECT_LT(Clock::now() - start, Hang);
  poster.join();
  EXPECT_FALSE(ran) << "the wait dispatches nothing itself";
  host.ProcessMessages();
  EXPECT_TRUE(ran);
}

TEST_F(HostFixture, ACallPostedBeforeTheWaitDoesNotLetItSleep) {
  bool ran = false;
  mainThread.Post([&] { ran = true; });
  const auto start = Clock::now();
  host.WaitForMessages(std::chrono::duration_cast<std::chrono::milliseconds>(2 * Hang));
  EXPECT_LT(Clock::now() - start, Hang);
  host.ProcessMessages();
  EXPECT_TRUE(ran);
}

TEST_F(HostFixture, WithNothingPendingTheWaitEndsAtItsBound) {
  const auto start = Clock::now();
  host.WaitForMessages(5ms);
  EXPECT_GE(Clock::now() - start, 5ms);
  EXPECT_LT(Clock::now() - start, Hang);
}

struct TickingHost : HostFixture {
  TickingHost() : HostFixture(30ms) {}
};

TEST_F(TickingHost, TheWaitEndsWhenTheNextTickFallsDueAndTheProcessingDeliversIt) {
  host.ProcessMessages();
  ASSERT_EQ(host.Ticks(), 0);
  const auto start = Clock::now();
  host.WaitForMessages(std::chrono::duration_cast<std::chrono::milliseconds>(2 * Hang));
  EXPECT_LT(Clock::now() - start, Hang);
  host.ProcessMessages();
  EXPECT_EQ(host.Ticks(), 200) << "woken before the tick fell due";
}

}  // namespace
}  // namespace kup::flash
