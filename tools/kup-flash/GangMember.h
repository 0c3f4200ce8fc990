#pragma once
// This process as a member of a gang: what it would show goes to the gang's parent as
// messages on standard output, and the end of its standard input (the parent closed it, or
// died) cancels the run like Ctrl-C, so that its clean-up still runs.
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "PortUpdate.h"

namespace kup::flash {

class GangMember {
 public:
  // Takes over standard output and error (and those of the programs started from now on);
  // onCancel is called, from a thread of its own, when standard input ends.
  explicit GangMember(std::function<void()> onCancel);
  ~GangMember();
  GangMember(const GangMember&) = delete;
  GangMember& operator=(const GangMember&) = delete;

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
