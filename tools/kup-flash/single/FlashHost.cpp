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
  mainThread_.ProcessMessages();
  clock_.Deliver();
}

void FlashHost::WaitForMessages(std::chrono::milliseconds bound) {
  const auto untilTick = std::chrono::ceil<std::chrono::milliseconds>(clock_.UntilDue());
  mainThread_.WaitForMessages(std::min(bound, untilTick));
}

bool FlashHost::Cancelled() const { return CancelRequested().load(); }

}  // namespace kup::flash
