#include "MemberOutput.h"

#include "MemberProtocol.h"

namespace kup::flash {

MemberOutput::MemberOutput(std::function<void(const std::string& line)> send) : send_(std::move(send)) {}

void MemberOutput::Send(const std::string& line) {
  const std::lock_guard<std::mutex> guard(lock_);
  send_(line);
}

void MemberOutput::Log(const std::string& line) { Send(LogLine(line)); }

void MemberOutput::Message(const std::string& text) { Send(ErrorLine(text)); }

void MemberOutput::Progress(int done, int total) {
  if (total <= 0 || done <= 0) return;
  Send(ProgressLine(done, total));
}

void MemberOutput::RunStarted(std::chrono::system_clock::time_point start) { Send(StartedLine(start)); }

void MemberOutput::ChipsErased(std::uint16_t chips) { Send(ErasedLine(chips)); }

void MemberOutput::Outcome(const PortOutcome& outcome) { Send(OutcomeLine(outcome)); }

}  // namespace kup::flash
