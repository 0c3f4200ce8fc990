#pragma once
// --simulate: the device kup-flash updates instead of a port's, kup-sim on a pseudo-terminal,
// expecting the image the run sends. What kup-sim says goes to the run's output. It ends with us.
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "RunOutput.h"
#include "platform/Process.h"

namespace kup::flash {

class SimulatedDevice {
 public:
  // hold: what kup-sim says is held back until Release or Silence (a station's run does not
  // know yet whether a device came).
  SimulatedDevice(RunOutput& output, bool hold) : output_(output), holding_(hold) {}
  ~SimulatedDevice();
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;
  // Starts kup-sim (found beside this program, or in the build tree), expecting image, with
  // args of its command line besides, and learns its port.
  bool Start(std::span<const std::uint8_t> image, const std::vector<std::string>& args, std::string& error);
  const std::string& PortPath() const { return port_; }
  // Waits for kup-sim to end after the run closed the port, and for all it said: true for a
  // good verdict.
  bool Verdict();
  // What kup-sim said and says is shown: a device came.
  void Release();
  // What kup-sim said and says is not shown: a station's device that never came has no
  // verdict worth a line.
  void Silence();

 private:
  void Relay();

  RunOutput& output_;
  platform::ChildProcess child_;
  std::string port_;
  std::thread relay_;
  bool started_ = false;
  std::mutex lock_;  // guards what is held back
  bool holding_;
  bool silenced_ = false;
  std::vector<std::string> held_;
};

}  // namespace kup::flash
