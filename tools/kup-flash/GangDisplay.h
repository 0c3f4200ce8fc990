#pragma once
// A gang's progress on standard error, every line led by its port: on a terminal a bar per
// port redrawn in place, otherwise a line per port every 10 %; the ports' log lines and
// messages between them. Called from the threads that read the members.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "ProgressDisplay.h"

namespace kup::flash {

class GangDisplay {
 public:
  GangDisplay(std::FILE* out, ProgressDisplay::Style style, const std::vector<std::string>& ports);

  void Progress(std::size_t port, int done, int total);
  // A log line or message of the port, above the bars.
  void Message(std::size_t port, const std::string& text);

 private:
  struct Port {
    std::string label;  // "COM2: ", padded to the longest
    int labelWidth = 0;  // in columns
    int done = 0;
    int total = 0;
    int lastTenth = 0;
    std::chrono::steady_clock::time_point start{};
  };
  std::string Bar(const Port& port) const;
  void DrawBars();

  std::mutex lock_;
  std::FILE* out_;
  ProgressDisplay::Style style_;
  std::vector<Port> ports_;
  bool drawn_ = false;  // the bars are on the screen, the cursor on the line below them
};

}  // namespace kup::flash
