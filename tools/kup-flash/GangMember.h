#pragma once
// This process as a member of a gang: what it would show goes to the gang's parent as
// messages on standard output; its input first hands it the image to send, and then its end
// (the parent closed it, or died) cancels the run like Ctrl-C, so that its clean-up still runs.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PortUpdate.h"

namespace kup::flash {

class GangMember {
 public:
  // Takes over standard output and error (and those of the programs started from now on).
  GangMember();
  ~GangMember();
  GangMember(const GangMember&) = delete;
  GangMember& operator=(const GangMember&) = delete;

  // The image table the parent checked, read from our input; false with error when the input
  // ends first or does not begin with one. Before WatchInput.
  bool ReceiveImage(std::vector<std::uint8_t>& table, std::string& error);
  // From now on the end of our input calls onCancel, from a thread of its own.
  void WatchInput(std::function<void()> onCancel);

  // Sends the port's outcome, after everything that was written before.
  void Finish(const PortOutcome& outcome);

 private:
  void Send(const std::string& line);
  void Forward(int fd, std::string (*wrap)(const std::string&));
  void Release();

  std::mutex lock_;  // one message at a time on the parent's pipe
  int toParent_ = -1;
  int outRead_ = -1;
  int errRead_ = -1;
  std::thread out_;
  std::thread err_;
};

}  // namespace kup::flash
