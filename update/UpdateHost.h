#pragma once
// What the update run needs of whoever runs it: the dialog, or the command-line tool.
#include <chrono>
#include <cstdint>
#include <string>

namespace kup::update {

// Idle: every button enabled. AwaitingPowerUp: Start and Exit disabled, Abbruch enabled.
// Dialogue: all three disabled.
enum class RunPhase { Idle, AwaitingPowerUp, Dialogue };

// The timer that drives the tick counter: every view and the console tick at this period.
inline constexpr std::chrono::milliseconds TickPeriod{200};

// The counter after one more tick: TickPeriod's milliseconds added in 32-bit two's complement.
constexpr std::int32_t NextTicks(std::int32_t ticks) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ticks) + static_cast<std::uint32_t>(TickPeriod.count()));
}

class UpdateHost {
 public:
  virtual ~UpdateHost() = default;

  virtual void ClearLog() = 0;
  virtual void AddLog(const std::string& line) = 0;
  virtual void PhaseChanged(RunPhase phase) = 0;

  // The progress gauge.
  virtual int Progress() const = 0;
  virtual void SetProgress(int progress) = 0;

  // Handles every pending message (timer ticks, input, the serial thread's calls) and
  // returns without waiting.
  virtual void ProcessMessages() = 0;
  // Blocks until something may be pending or the bound passes; dispatches nothing.
  virtual void WaitForMessages(std::chrono::milliseconds bound) = 0;

  // The cancel flag: set by Abbruch, Exit, Esc or a signal; cleared by the run.
  virtual bool Cancelled() const = 0;
  virtual void ClearCancel() = 0;

  // CBMemClear: whether chips 4 to 7 are erased too. Asked once, when the erase step
  // begins, so that the operator may still change it while the run waits for the device.
  virtual bool MemClear() const = 0;

  // The tick counter: milliseconds in steps of TickPeriod, advanced only while messages are
  // processed; wraps in 32-bit two's complement (NextTicks).
  virtual std::int32_t Ticks() const = 0;
};

}  // namespace kup::update
