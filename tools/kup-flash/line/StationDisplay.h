#pragma once
// What a station's operator sees on standard error. On a terminal: a line per port, redrawn in
// place, with its state (waiting for a device, updating NN %), its last result and when it
// came, its counts of good and failed updates, and a total line below. Otherwise a line per
// event, led by its time of day: a port waits, a device was detected, a run ended, a message;
// and a line that a port is still waiting at most every few minutes. Called from the threads that read the members.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Outcome.h"
#include "RowsInPlace.h"
#include "platform/Terminal.h"

namespace kup::flash {

class StationDisplay {
 public:
  using Clock = std::chrono::steady_clock;
  // How often a port that waits says so, where every event is a line.
  static constexpr auto StillWaitingEvery = std::chrono::minutes(5);

  // terminal: out is one that takes cursor moves, the one on standard error, whose size it asks.
  StationDisplay(std::FILE* out, bool terminal, const std::vector<std::string>& ports);
  // On a terminal of this size (nothing: one that does not tell), the lines fitted to its width;
  // a line per event where they do not fit its height.
  StationDisplay(std::FILE* out, bool terminal, const std::vector<std::string>& ports,
                 std::optional<platform::TerminalSize> size);

  // Run run (from 1) on the port waits for the power-up of a device.
  void Waiting(std::size_t port, int run, Clock::time_point now = Clock::now());
  void Detected(std::size_t port);
  void Progress(std::size_t port, int done, int total);
  void Message(std::size_t port, const std::string& text);
  // A run ended; its outcome carries its run number.
  void Finished(std::size_t port, const PortOutcome& outcome);
  // The member of the port ended: the port does nothing more.
  void Stopped(std::size_t port, const std::string& why);
  // A moment passed: a port that has waited long says so again (line per event only).
  void Tick(Clock::time_point now = Clock::now());
  // The bottom line's words: the counts of every port.
  std::string Total() const;
  // A port's line on a terminal, without its label.
  std::string StateText(std::size_t port) const;

 private:
  enum class State { Starting, Waiting, Updating, Stopped };
  struct Port {
    std::string label;  // "COM2: ", padded to the longest
    State state = State::Starting;
    int run = 0;
    int percent = 0;
    std::string last;  // the last result and its time, or what failed
    std::string stopped;
    int good = 0;
    int failed = 0;
    Clock::time_point waitingSince{};
    Clock::time_point lastSaidWaiting{};
  };
  void Event(const Port& port, const std::string& text);
  void Redraw();
  std::vector<std::string> Rows() const;

  std::mutex lock_;
  std::FILE* out_;
  bool terminal_ = false;  // lines redrawn in place, else a line per event
  std::vector<Port> ports_;
  RowsInPlace rows_;  // the ports' lines and the total
};

}  // namespace kup::flash
