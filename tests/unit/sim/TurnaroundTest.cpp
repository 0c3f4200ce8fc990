#include "tools/kup-sim/Turnaround.h"

#include <gtest/gtest.h>

namespace kup::sim {
namespace {

using std::chrono::microseconds;

TEST(Turnaround, EachAnswerCountsOnceFromItsWriteToTheHostsNextBytes) {
  Turnaround t;
  const Clock::time_point t0{};
  t.Received(t0);  // the host speaks before any answer: no gap
  t.Answered(t0 + microseconds(100));
  t.Received(t0 + microseconds(130));
  t.Received(t0 + microseconds(400));  // the rest of the same record
  t.Answered(t0 + microseconds(500));
  t.Answered(t0 + microseconds(600));  // two bytes out (0x20, then 0x51): the later counts
  t.Received(t0 + microseconds(650));
  ASSERT_EQ(t.Gaps().size(), 2u);
  EXPECT_EQ(t.Gaps()[0], microseconds(30));
  EXPECT_EQ(t.Gaps()[1], microseconds(50));
  EXPECT_EQ(t.Span(), microseconds(500));
}

TEST(Turnaround, SummaryGivesMedianNinetyNinthPercentileMaximumAndSpan) {
  Turnaround t;
  const Clock::time_point t0{};
  // 100 answers with gaps of 1 to 100 microseconds, in shuffled order.
  Clock::time_point at = t0;
  for (int i = 0; i < 100; ++i) {
    const int gap = (i * 37) % 100 + 1;
    t.Answered(at);
    t.Received(at + microseconds(gap));
    at += std::chrono::milliseconds(1);
  }
  EXPECT_EQ(t.Summary(), "host turnaround: 100 gaps, median 50 us, 99% 99 us, max 100 us; 0x20 to last answer 99.0 ms");

  t.Reset();
  EXPECT_TRUE(t.Gaps().empty());
  EXPECT_EQ(t.Summary(), "host turnaround: 0 gaps; 0x20 to last answer 0.0 ms");
}

TEST(Turnaround, AGapIsNeverNegative) {
  // Our clock is read before the write; a host can hardly be faster, but the figure must
  // not wrap if it seems so.
  Turnaround t;
  const Clock::time_point t0 = Clock::time_point{} + microseconds(10);
  t.Answered(t0);
  t.Received(t0 - microseconds(1));
  ASSERT_EQ(t.Gaps().size(), 1u);
  EXPECT_EQ(t.Gaps()[0], Clock::duration::zero());
}

}  // namespace
}  // namespace kup::sim
