#pragma once
// A gang's progress on standard error, every line led by its port: on a terminal with room
// for them a bar per port redrawn in place, otherwise a line per port every 10 %; the ports'
// log lines and messages between them. Called from the threads that read the members.
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Outcome.h"
#include "RowsInPlace.h"
#include "single/ProgressDisplay.h"
#include "platform/Terminal.h"

namespace kup::flash {

class GangDisplay {
 public:
  // Bars fitted to the terminal on standard error, where it tells its size.
  GangDisplay(std::FILE* out, ProgressDisplay::Style style, const std::vector<std::string>& ports);
  // Bars fitted to a terminal of this size (nothing: one that does not tell); plain lines
  // where there are more bars than its rows above the cursor's, or a bar cannot fit a line.
  GangDisplay(std::FILE* out, ProgressDisplay::Style style, const std::vector<std::string>& ports,
              std::optional<platform::TerminalSize> terminal);

  void Progress(std::size_t port, int done, int total);
  // A log line or message of the port, above the bars.
  void Message(std::size_t port, const std::string& text);
  // The port's update ended as recorded: its bar gives way to its result and the records
  // acknowledged, no rate nor time left.
  void Finished(std::size_t port, const PortOutcome& outcome);

  // ProgressDisplay::BarText no wider than width: without the rate and the time left where
  // they make it wider; empty where even the shortest bar is.
  static std::string BarTextWithin(int done, int total, double rate, int width);

 private:
  struct Port {
    std::string label;  // "COM2: ", padded to the longest
    int done = 0;
    int total = 0;
    int lastTenth = 0;
    ProgressRate rate;
    std::string result;  // once finished: what it came to
  };
  std::string Bar(const Port& port) const;
  std::vector<std::string> Bars() const;
  void FallBackToLines();

  std::mutex lock_;
  std::FILE* out_;
  ProgressDisplay::Style style_;
  std::vector<Port> ports_;
  RowsInPlace rows_;
  int barWidth_ = 0;  // the columns after the label
};

}  // namespace kup::flash
