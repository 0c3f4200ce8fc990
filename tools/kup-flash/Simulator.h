#pragma once
// --simulate: kup-sim on a pseudo-terminal, expecting the image the run sends. It ends with us.
#include <cstdint>
#include <span>
#include <string>

#include "platform/Process.h"

namespace kup::flash {

class Simulator {
 public:
  Simulator() = default;
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;
  // Starts kup-sim (found beside this program, or in the build tree), expecting image, and
  // learns its port.
  bool Start(std::span<const std::uint8_t> image, std::string& error);
  const std::string& PortPath() const { return port_; }
  // Waits for kup-sim to end after the run closed the port: true for a good verdict.
  bool Verdict();

 private:
  platform::ChildProcess child_;
  std::string port_;
  bool started_ = false;
};

}  // namespace kup::flash
