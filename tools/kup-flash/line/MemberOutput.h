#pragma once
// A member's output: every line a message of the protocol to its parent.
#include <functional>
#include <mutex>
#include <string>

#include "Outcome.h"
#include "single/RunOutput.h"

namespace kup::flash {

// Every line handed to send whole (one message at a time), progress for every record (the
// parent's record of a member that dies says how far it got), and the outcome at the end.
class MemberOutput : public RunOutput {
 public:
  explicit MemberOutput(std::function<void(const std::string& line)> send);
  void Log(const std::string& line) override;
  void Message(const std::string& text) override;
  void Progress(int done, int total) override;
  void RunStarted(std::chrono::system_clock::time_point start) override;
  void ChipsErased(std::uint16_t chips) override;
  void Outcome(const PortOutcome& outcome);

 private:
  void Send(const std::string& line);

  std::mutex lock_;
  std::function<void(const std::string&)> send_;
};

}  // namespace kup::flash
