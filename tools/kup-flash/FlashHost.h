#pragma once
// The update run's host on the console: log lines on standard output as they happen,
// progress on standard error, the tick clock, and the process's cancel (Cancel.h).
#include <atomic>
#include <chrono>
#include <string>

#include "ProgressDisplay.h"
#include "TickClock.h"
#include "platform/ConsoleMainThread.h"
#include "update/UpdateHost.h"

namespace kup::flash {

class FlashHost : public update::UpdateHost {
 public:
  FlashHost(platform::ConsoleMainThread& mainThread, ProgressDisplay& progress,
            TickClock::Clock::duration tickPeriod = update::TickPeriod);

  void ClearLog() override {}
  void AddLog(const std::string& line) override;
  void PhaseChanged(update::RunPhase) override {}
  int Progress() const override { return progress_; }
  void SetProgress(int progress) override;
  void ProcessMessages() override;
  void WaitForMessages(std::chrono::milliseconds bound) override;
  bool MemClear() const override { return memClear_; }
  // --clear-internal.
  void SetMemClear(bool memClear) { memClear_ = memClear; }
  bool Cancelled() const override;
  void ClearCancel() override { cancel_ = false; }
  std::int32_t Ticks() const override { return clock_.Ticks(); }

 private:
  platform::ConsoleMainThread& mainThread_;
  ProgressDisplay& bar_;
  TickClock clock_;
  int progress_ = 0;
  bool cancel_ = false;
  bool memClear_ = false;
};

}  // namespace kup::flash
