#pragma once
// kup-sim as a child of the test: its port from the first line of its output, its standard
// error kept whole, and a kill when the test ends, however it ends.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kup::sim::test {

class SimProcess {
 public:
  // Starts the kup-sim that CMake built and waits up to 10 s for its first line.
  explicit SimProcess(const std::vector<std::string>& args);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // The port it printed; empty when none came.
  const std::string& Port() const { return port_; }
  // Its exit status (128 + n for signal n), or nothing if it is still running after `limit`.
  std::optional<int> Wait(std::chrono::milliseconds limit = std::chrono::seconds(30));
  void Signal(int signal);
  // All it wrote to standard error so far.
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
  std::string port_;
  std::optional<int> status_;
};

}  // namespace kup::sim::test
