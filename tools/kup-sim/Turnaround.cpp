/*
 * Measures how long the host takes to come back after a byte is written to it. Answered stamps the
 * latest write and arms a gap; the next Received stores the gap and disarms, so further reads add
 * nothing until another answer. Reset must separate runs, or their gaps and span would mix.
 */
#include "tools/kup-sim/Turnaround.h"

#include <algorithm>
#include <cstdio>

namespace kup::sim {

void Turnaround::Answered(Clock::time_point at) {
  if (!first_) first_ = at;
  last_ = at;
  awaiting_ = true;
}

void Turnaround::Received(Clock::time_point at) {
  if (!awaiting_) return;
  awaiting_ = false;
  // last_ is set here, since only Answered raises awaiting_; a read stamped before the write
  // counts as zero.
  gaps_.push_back(std::max(at - *last_, Clock::duration::zero()));
}

void Turnaround::Reset() { *this = Turnaround(); }

Clock::duration Turnaround::Span() const { return first_ ? *last_ - *first_ : Clock::duration::zero(); }

std::string Turnaround::Summary() const {
  using std::chrono::duration;
  using std::chrono::duration_cast;
  using Us = std::chrono::microseconds;
  char text[200];
  const double spanMs = duration<double, std::milli>(Span()).count();
  if (gaps_.empty()) {
    std::snprintf(text, sizeof text, "host turnaround: 0 gaps; 0x20 to last answer %.1f ms", spanMs);
    return text;
  }
  std::vector<Clock::duration> sorted = gaps_;
  std::sort(sorted.begin(), sorted.end());
  // Nearest rank: the smallest gap that at least p of all gaps do not exceed.
  auto rank = [&](double p) {
    const auto n = sorted.size();
    // Adding 0.999999 before the cut rounds up: for 5 gaps the median is 2.5 + 0.999999, cut to 3,
    // the third smallest. sorted is not empty here, so the clamp has a valid range.
    auto k = static_cast<std::size_t>(p * static_cast<double>(n) + 0.999999);
    return sorted[std::clamp<std::size_t>(k, 1, n) - 1];
  };
  std::snprintf(text, sizeof text,
                "host turnaround: %zu gaps, median %lld us, 99%% %lld us, max %lld us; 0x20 to last answer %.1f ms",
                sorted.size(), static_cast<long long>(duration_cast<Us>(rank(0.5)).count()),
                static_cast<long long>(duration_cast<Us>(rank(0.99)).count()),
                static_cast<long long>(duration_cast<Us>(sorted.back()).count()), spanMs);
  return text;
}

}  // namespace kup::sim
