#pragma once
// The line's time: with a baud rate, each character takes 11 bit times on the wire in either
// direction, so a received byte becomes available only a character time after the one before
// it, and the bytes sent follow each other at the same spacing. Without one, all is instant.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace kup::sim {

using Clock = std::chrono::steady_clock;

class Pacer {
 public:
  static constexpr int BitsPerChar = 11;          // start, 8 data, 2 stop bits
  static constexpr std::size_t MaxQueued = 4096;  // read no more while this much waits

  explicit Pacer(int baud);  // 0: no pacing

  Clock::duration CharTime() const { return charTime_; }

  // A byte read from the line at `now`.
  void Received(std::uint8_t byte, Clock::time_point now);
  bool InputRoom() const { return input_.size() < MaxQueued; }
  std::size_t QueuedInput() const { return input_.size(); }
  // The next received byte, once its line time has passed.
  std::optional<std::uint8_t> TakeInput(Clock::time_point now);

  // Queues a byte to send, not before `notBefore`; returns when it goes out (its last bit).
  Clock::time_point Send(std::uint8_t byte, Clock::time_point notBefore);
  // The bytes due for the line at `now`, oldest first; they stay queued until Sent().
  std::vector<std::uint8_t> DueOutput(Clock::time_point now) const;
  void Sent(std::size_t count);
  bool OutputPending() const { return !output_.empty(); }
  // Bytes ever queued to send and ever sent (or dropped by Clear): the byte queued as number
  // n is on the line once SentCount() >= n.
  std::uint64_t QueuedCount() const { return queuedCount_; }
  std::uint64_t SentCount() const { return sentCount_; }

  // When the next received byte becomes available, and when the next byte to send is due.
  std::optional<Clock::time_point> NextInputDue() const;
  std::optional<Clock::time_point> NextOutputDue() const;
  // Forgets everything in flight: the line was closed.
  void Clear();
  // Forgets what was received and not yet taken.
  void ClearInput() { input_.clear(); }

 private:
  struct Timed {
    Clock::time_point at;
    std::uint8_t byte = 0;
  };
  Clock::duration charTime_{};
  std::deque<Timed> input_;
  std::deque<Timed> output_;
  Clock::time_point lastIn_{};
  Clock::time_point lastOut_{};
  std::uint64_t queuedCount_ = 0;
  std::uint64_t sentCount_ = 0;
};

}  // namespace kup::sim
