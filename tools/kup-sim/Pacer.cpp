/*
 * Stamps each byte with the time its last bit has passed and keeps it in a queue, one for each
 * direction, until that time comes. Output leaves in two steps, DueOutput and then Sent, so a
 * partial write loses nothing.
 */
#include "tools/kup-sim/Pacer.h"

#include <algorithm>

namespace kup::sim {

Pacer::Pacer(int baud) {
  if (baud > 0) {
    // Computed in 64 bits, as 11 * 10^9 exceeds a 32-bit int; 9600 baud gives 1,145,833 ns.
    charTime_ = std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(std::int64_t(BitsPerChar) * 1000000000 / baud));
  }
}

void Pacer::Received(std::uint8_t byte, Clock::time_point now) {
  // Bytes read together queue up behind one another; after a pause, counting starts afresh from
  // `now`.
  lastIn_ = std::max(now, lastIn_) + charTime_;
  input_.push_back({lastIn_, byte});
}

std::optional<std::uint8_t> Pacer::TakeInput(Clock::time_point now) {
  if (input_.empty() || input_.front().at > now) return std::nullopt;
  const std::uint8_t byte = input_.front().byte;
  input_.pop_front();
  return byte;
}

Clock::time_point Pacer::Send(std::uint8_t byte, Clock::time_point notBefore) {
  lastOut_ = std::max(notBefore, lastOut_) + charTime_;
  output_.push_back({lastOut_, byte});
  ++queuedCount_;
  return lastOut_;
}

std::vector<std::uint8_t> Pacer::DueOutput(Clock::time_point now) const {
  std::vector<std::uint8_t> due;
  for (const Timed& t : output_) {
    if (t.at > now) break;
    due.push_back(t.byte);
  }
  return due;
}

void Pacer::Sent(std::size_t count) {
  count = std::min(count, output_.size());
  output_.erase(output_.begin(), output_.begin() + std::ptrdiff_t(count));
  sentCount_ += count;
}

std::optional<Clock::time_point> Pacer::NextInputDue() const {
  if (input_.empty()) return std::nullopt;
  return input_.front().at;
}

std::optional<Clock::time_point> Pacer::NextOutputDue() const {
  if (output_.empty()) return std::nullopt;
  return output_.front().at;
}

void Pacer::Clear() {
  input_.clear();
  output_.clear();
  // Dropped bytes count as sent, so SentCount() still reaches their numbers.
  sentCount_ = queuedCount_;
}

}  // namespace kup::sim
