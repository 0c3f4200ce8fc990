#pragma once
// A model of a UART's driver behind the pty the port opens: the calls that only real
// hardware answers (output that takes its time to leave, modem lines, their counters and
// TIOCMIWAIT, bytes marked with parity errors, a USB adapter's low-latency flag) come from
// here; everything else is the pty's.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/posix/TtyCalls.h"

namespace kup::platform::test {

class ModelUart : public posix::TtyCalls {
 public:
  using Clock = std::chrono::steady_clock;

  ModelUart() : changeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (changeFd_ < 0) {
      throw std::runtime_error("no eventfd");
    }
  }
  ~ModelUart() override { close(changeFd_); }
  ModelUart(const ModelUart&) = delete;
  ModelUart& operator=(const ModelUart&) = delete;

  // --- Output: the next write's bytes stay in the transmit queue for `span` from now.
  void HoldOutput(std::chrono::milliseconds span, int bytes) {
    std::lock_guard lock(mutex_);
    heldUntil_ = Clock::now() + span;
    heldBytes_ = bytes;
    emptySeen_ = false;
  }
  int OutputQueue(int, int& unsent) override {
    std::lock_guard lock(mutex_);
    ++queueLooks_;
    unsent = Clock::now() < heldUntil_ ? heldBytes_ : 0;
    if (unsent == 0 && !emptySeen_) {
      emptySeen_ = true;
      emptyAt_ = Clock::now();
    }
    return 0;
  }
  int Drain(int) override {
    std::lock_guard lock(mutex_);
    ++drains_;
    drainAt_ = Clock::now();
    drainAfterEmpty_ = emptySeen_;
    return 0;
  }
  int QueueLooks() const {
    std::lock_guard lock(mutex_);
    return queueLooks_;
  }
  int Drains() const {
    std::lock_guard lock(mutex_);
    return drains_;
  }
  bool DrainedAfterTheQueueWasEmpty() const {
    std::lock_guard lock(mutex_);
    return drainAfterEmpty_;
  }
  Clock::time_point DrainAt() const {
    std::lock_guard lock(mutex_);
    return drainAt_;
  }

  // --- Modem lines, their counters, and TIOCMIWAIT.
  int ModemLines(int, int& lines) override {
    std::lock_guard lock(mutex_);
    lines = lines_;
    return 0;
  }
  int Counters(int, posix::LineCounts& counts) override {
    std::lock_guard lock(mutex_);
    ++samples_;
    counts = counts_;
    return 0;
  }
  int WaitModemChange(int, int watched) override {
    {
      std::lock_guard lock(mutex_);
      ++waitsInside_;
      watched_ = watched;
    }
    pollfd fds{changeFd_, POLLIN, 0};
    const int result = poll(&fds, 1, -1);
    const int code = result < 0 ? errno : 0;
    eventfd_t ignored = 0;
    (void)eventfd_read(changeFd_, &ignored);
    std::lock_guard lock(mutex_);
    --waitsInside_;
    if (code == EINTR) {
      ++interruptedWaits_;
    }
    return code;
  }
  // A line changes: its counter goes up and its state flips. `seen` false: the change comes
  // while no TIOCMIWAIT is inside, which then never learns of it. `counted` false: the driver
  // changes the line without counting it, and TIOCMIWAIT never learns of it either.
  void Change(int line, bool seen = true, bool counted = true) {
    std::lock_guard lock(mutex_);
    lines_ ^= line;
    if (!counted) {
      return;
    }
    switch (line) {
      case TIOCM_CTS:
        ++counts_.cts;
        break;
      case TIOCM_DSR:
        ++counts_.dsr;
        break;
      case TIOCM_CD:
        ++counts_.dcd;
        break;
      case TIOCM_RNG:
        ++counts_.rng;
        break;
      default:
        break;
    }
    if (seen && waitsInside_ > 0 && (watched_ & line) != 0) {
      (void)eventfd_write(changeFd_, 1);
    }
  }
  // A break: only its counter; TIOCMIWAIT does not watch it, the zero byte it leaves in the
  // queue is the test's to send.
  void Break() {
    std::lock_guard lock(mutex_);
    ++counts_.brk;
  }
  int Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // How often the counters were read: once for each time a wait looked at the lines.
  int Samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
  }
  int WaitsInside() const {
    std::lock_guard lock(mutex_);
    return waitsInside_;
  }
  int InterruptedWaits() const {
    std::lock_guard lock(mutex_);
    return interruptedWaits_;
  }

  // --- The low-latency flag, off as an adapter starts.
  int LowLatency(int, bool& on) override {
    std::lock_guard lock(mutex_);
    on = lowLatency_;
    return 0;
  }
  int SetLowLatency(int, bool on) override {
    std::lock_guard lock(mutex_);
    lowLatency_ = on;
    return 0;
  }
  bool LowLatencyOn() const {
    std::lock_guard lock(mutex_);
    return lowLatency_;
  }

  // --- Input as the line discipline hands it over: these reads come first, one chunk each.
  void ArriveMarked(const std::string& chunk) {
    std::lock_guard lock(mutex_);
    reads_.push_back(chunk);
  }
  ssize_t Read(int fd, void* buffer, std::size_t count) override {
    {
      std::lock_guard lock(mutex_);
      if (!reads_.empty()) {
        std::string& next = reads_.front();
        const std::size_t n = std::min(count, next.size());
        std::memcpy(buffer, next.data(), n);
        next.erase(0, n);
        if (next.empty()) {
          reads_.pop_front();
        }
        return static_cast<ssize_t>(n);
      }
    }
    return posix::TtyCalls::Read(fd, buffer, count);
  }

 private:
  mutable std::mutex mutex_;
  const int changeFd_;

  Clock::time_point heldUntil_{};
  int heldBytes_ = 0;
  bool emptySeen_ = false;
  Clock::time_point emptyAt_{};
  int queueLooks_ = 0;
  int drains_ = 0;
  bool drainAfterEmpty_ = false;
  Clock::time_point drainAt_{};

  int lines_ = TIOCM_DSR | TIOCM_CD;
  posix::LineCounts counts_;
  int samples_ = 0;
  int waitsInside_ = 0;
  int watched_ = 0;
  int interruptedWaits_ = 0;

  std::deque<std::string> reads_;

  bool lowLatency_ = false;
};

// Ports opened while it lives use the model.
class UseModel {
 public:
  explicit UseModel(ModelUart& model) { posix::UseTtyCalls(&model); }
  ~UseModel() { posix::UseTtyCalls(nullptr); }
  UseModel(const UseModel&) = delete;
  UseModel& operator=(const UseModel&) = delete;
};

}  // namespace kup::platform::test
