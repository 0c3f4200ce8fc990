#pragma once
// The line as a pseudo-terminal pair: the host opens the slave like a serial port; we keep
// the master. A pty carries no break, so power comes when the host opens the port, and the
// master's hang-up state tells whether the host has it open. The master is in packet mode, so
// that the host's flush of its input queue (an updater empties its queues when it opens the
// port) is seen too.
#include <string>

#include "tools/kup-sim/Line.h"

namespace kup::sim {

class PtyLine final : public Line {
 public:
  // Throws std::system_error when no pty can be had or the link cannot be made.
  explicit PtyLine(std::string link);
  ~PtyLine() override;
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  const std::string& Path() const override { return path_; }
  bool BreakDriven() const override { return false; }
  bool HostPresent() const override { return present_; }
  void Prepare(std::vector<pollfd>& fds, bool wantInput, bool wantOutput) override;
  void Service(std::span<const pollfd> fds, std::vector<std::uint8_t>& input, LineEvents& events,
               Clock::time_point now) override;
  std::size_t Write(std::span<const std::uint8_t> bytes) override;
  void Drop() override;

 private:
  bool MasterHungUp() const;
  // Drains the slave's open and close events; true when every open of it was closed.
  bool ReadSlaveEvents();
  // Reads what the host wrote into `input`; true when the host flushed its input meanwhile.
  bool ReadMaster(std::vector<std::uint8_t>& input);
  void RemoveLink();

  int master_ = -1;
  int watch_ = -1;  // inotify on the slave: the master's hang-up cannot be waited for
  std::string path_;
  std::string link_;
  bool present_ = false;
  int slaveOpens_ = 0;  // opens of the slave not yet closed, as its events tell
};

}  // namespace kup::sim
