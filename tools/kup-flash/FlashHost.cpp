#include "FlashHost.h"

#include <algorithm>
#include <cstdio>

#include "Cancel.h"

namespace kup::flash {

FlashHost::FlashHost(platform::ConsoleMainThread& mainThread, ProgressDisplay& progress,
                     TickClock::Clock::duration tickPeriod)
    : mainThread_(mainThread), bar_(progress), clock_(tickPeriod) {}

void FlashHost::AddLog(const std::string& line) {
  bar_.Break();
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

void FlashHost::SetProgress(int progress) {
  progress_ = progress;
  bar_.Update(progress);
}

void FlashHost::ProcessMessages() {
  mainThread_.ProcessMessages();
  clock_.Deliver();
}

void FlashHost::WaitForMessages(std::chrono::milliseconds bound) {
  const auto untilTick = std::chrono::ceil<std::chrono::milliseconds>(clock_.UntilDue());
  mainThread_.WaitForMessages(std::min(bound, untilTick));
}

bool FlashHost::Cancelled() const { return cancel_ || CancelRequested().load(); }

}  // namespace kup::flash
