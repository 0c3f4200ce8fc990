#include "tools/kup-sim/Pacer.h"

#include <gtest/gtest.h>

namespace kup::sim {
namespace {

using std::chrono::microseconds;

// At 9600 baud a character of 11 bits takes 1145.8 microseconds.
constexpr auto CharTime9600 = std::chrono::nanoseconds(1145833);

TEST(Pacer, ReceivedBytesBecomeAvailableOneCharacterTimeApart) {
  Pacer pacer(9600);
  ASSERT_EQ(pacer.CharTime(), CharTime9600);
  const Clock::time_point t0{};
  // The pty hands over a whole record at once; the wire would have taken its time.
  for (std::uint8_t b : {std::uint8_t(0x3A), std::uint8_t(0x30), std::uint8_t(0x30)}) pacer.Received(b, t0);
  EXPECT_FALSE(pacer.TakeInput(t0 + CharTime9600 - microseconds(1)));
  EXPECT_EQ(pacer.TakeInput(t0 + CharTime9600), 0x3A);
  EXPECT_EQ(pacer.NextInputDue(), t0 + 2 * CharTime9600);
  EXPECT_FALSE(pacer.TakeInput(t0 + 2 * CharTime9600 - microseconds(1)));
  EXPECT_EQ(pacer.TakeInput(t0 + 3 * CharTime9600), 0x30);
  EXPECT_EQ(pacer.TakeInput(t0 + 3 * CharTime9600), 0x30);
  EXPECT_FALSE(pacer.NextInputDue());

  // A byte arriving after the line was idle takes one character time from its arrival.
  const Clock::time_point later = t0 + std::chrono::seconds(1);
  pacer.Received(0x31, later);
  EXPECT_EQ(pacer.NextInputDue(), later + CharTime9600);
}

TEST(Pacer, SentBytesFollowEachOtherAtTheLineRateAndKeepTheirOrder) {
  Pacer pacer(9600);
  const Clock::time_point t0{};
  EXPECT_EQ(pacer.Send(0x20, t0), t0 + CharTime9600);
  EXPECT_EQ(pacer.Send(0x51, t0), t0 + 2 * CharTime9600) << "the second waits for the first";
  // A byte held back past the others keeps the ones queued after it waiting too.
  const auto held = pacer.Send(0x59, t0 + std::chrono::milliseconds(50));
  EXPECT_EQ(held, t0 + std::chrono::milliseconds(50) + CharTime9600);
  EXPECT_EQ(pacer.Send(0x4E, t0), held + CharTime9600);

  EXPECT_TRUE(pacer.DueOutput(t0).empty());
  EXPECT_EQ(pacer.DueOutput(t0 + 2 * CharTime9600), (std::vector<std::uint8_t>{0x20, 0x51}));
  pacer.Sent(1);  // the line took only one
  EXPECT_EQ(pacer.DueOutput(t0 + 2 * CharTime9600), (std::vector<std::uint8_t>{0x51}));
  EXPECT_EQ(pacer.DueOutput(held + CharTime9600), (std::vector<std::uint8_t>{0x51, 0x59, 0x4E}));
  pacer.Clear();
  EXPECT_FALSE(pacer.OutputPending());
  EXPECT_FALSE(pacer.NextOutputDue());
}

TEST(Pacer, WithoutABaudRateEverythingIsAtOnce) {
  Pacer pacer(0);
  const Clock::time_point t0{};
  pacer.Received(1, t0);
  pacer.Received(2, t0);
  EXPECT_EQ(pacer.TakeInput(t0), 1);
  EXPECT_EQ(pacer.TakeInput(t0), 2);
  EXPECT_EQ(pacer.Send(0x59, t0), t0);
  EXPECT_EQ(pacer.DueOutput(t0), (std::vector<std::uint8_t>{0x59}));
}

TEST(Pacer, StopsTakingInputWhenItsQueueIsFull) {
  Pacer pacer(300);
  for (std::size_t i = 0; i < Pacer::MaxQueued; ++i) {
    ASSERT_TRUE(pacer.InputRoom());
    pacer.Received(0x30, Clock::time_point{});
  }
  EXPECT_FALSE(pacer.InputRoom());
}

}  // namespace
}  // namespace kup::sim
