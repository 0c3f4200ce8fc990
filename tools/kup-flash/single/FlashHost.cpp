/*
 * Links an update run to its output, its tick clock and the process's cancel. Ticks are delivered
 * and erases told only inside ProcessMessages, so a run has to keep calling it between its waits.
 */
#include "FlashHost.h"

#include <algorithm>

#include "Cancel.h"

namespace kup::flash {

FlashHost::FlashHost(platform::ConsoleMainThread& mainThread, RunOutput& output, int records,
                     TickClock::Clock::duration tickPeriod)
    : mainThread_(mainThread), output_(output), records_(records), clock_(tickPeriod) {}

void FlashHost::AddLog(const std::string& line) { output_.Log(line); }

void FlashHost::PhaseChanged(update::RunPhase phase) {
  if (phase == update::RunPhase::Dialogue) reachedDialogue_ = true;
}

void FlashHost::SetProgress(int progress) {
  progress_ = progress;
  output_.Progress(progress, records_);
}

void FlashHost::ProcessMessages() {
  // An erase acknowledged is known once the run waits again: the next erase's answer or the
  // first record's.
  if (run_ != nullptr && run_->ChipsErased() != erasedTold_) {
    erasedTold_ = run_->ChipsErased();
    output_.ChipsErased(erasedTold_);
  }
  mainThread_.ProcessMessages();
  clock_.Deliver();
}

void FlashHost::WaitForMessages(std::chrono::milliseconds bound) {
  // Rounded up, as a wait rounded down would end before the tick is due: 0.4 ms left becomes 1 ms,
  // not a wait of 0 repeated until then.
  const auto untilTick = std::chrono::ceil<std::chrono::milliseconds>(clock_.UntilDue());
  mainThread_.WaitForMessages(std::min(bound, untilTick));
}

bool FlashHost::Cancelled() const { return CancelRequested().load(); }

}  // namespace kup::flash
