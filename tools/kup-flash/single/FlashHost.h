#pragma once
// The update run's host without a window: its log and progress go to the run's output (the
// console, or a gang's parent), the tick clock, and the process's cancel (Cancel.h).
#include <atomic>
#include <chrono>
#include <string>

#include "RunOutput.h"
#include "TickClock.h"
#include "platform/ConsoleMainThread.h"
#include "update/UpdateHost.h"
#include "update/UpdateRun.h"

namespace kup::flash {

class FlashHost : public update::UpdateHost {
 public:
  // records: the image's count, the whole of the progress.
  FlashHost(platform::ConsoleMainThread& mainThread, RunOutput& output, int records,
            TickClock::Clock::duration tickPeriod = update::TickPeriod);

  void ClearLog() override {}
  void AddLog(const std::string& line) override;
  void PhaseChanged(update::RunPhase phase) override;
  int Progress() const override { return progress_; }
  void SetProgress(int progress) override;
  void ProcessMessages() override;
  void WaitForMessages(std::chrono::milliseconds bound) override;
  bool MemClear() const override { return memClear_; }
  // --clear-internal.
  void SetMemClear(bool memClear) { memClear_ = memClear; }
  bool Cancelled() const override;
  // The process's cancel, once asked for, stays: no run may start after it.
  void ClearCancel() override {}
  std::int32_t Ticks() const override { return clock_.Ticks(); }
  // Whether the run got as far as the dialogue with a device: a run that did not was a wait for
  // a power-up that never came (or a port that failed first).
  bool ReachedDialogue() const { return reachedDialogue_; }
  // The run whose acknowledged erases are told to the output as they come.
  void Watch(const update::UpdateRun& run) { run_ = &run; }

 private:
  platform::ConsoleMainThread& mainThread_;
  RunOutput& output_;
  int records_;
  TickClock clock_;
  int progress_ = 0;
  bool memClear_ = false;
  bool reachedDialogue_ = false;
  const update::UpdateRun* run_ = nullptr;
  std::uint16_t erasedTold_ = 0;
};

}  // namespace kup::flash
