#pragma once
// Where a run's output goes, chosen once where the process starts: the console (log lines on
// standard output, messages and progress on standard error), or, for a member of a gang or a
// station, its parent.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "ProgressDisplay.h"

namespace kup::flash {

class RunOutput {
 public:
  virtual ~RunOutput() = default;
  // A line of the run's log ("Connect Korvald to AC !").
  virtual void Log(const std::string& line) = 0;
  // A message for the operator: an error, a warning, the simulated device's own words.
  virtual void Message(const std::string& text) = 0;
  // Records acknowledged of total; nothing for none.
  virtual void Progress(int done, int total) = 0;
  // The run is over: a bar drawn in place gets its line end.
  virtual void EndProgress() {}
  // A run began at start (each of a station's waits for a device is one): what a record of a
  // run cut short gives as its start.
  virtual void RunStarted(std::chrono::system_clock::time_point /*start*/) {}
  // The chips whose erase the device acknowledged so far in the run.
  virtual void ChipsErased(std::uint16_t /*chips*/) {}
};

// Log lines on standard output, messages on standard error, progress as ProgressDisplay draws
// it. Safe to call from several threads (the simulated device speaks from one of its own).
class ConsoleOutput : public RunOutput {
 public:
  ConsoleOutput(std::FILE* log, std::FILE* messages, ProgressDisplay::Style style);
  void Log(const std::string& line) override;
  void Message(const std::string& text) override;
  void Progress(int done, int total) override;
  void EndProgress() override;

 private:
  std::mutex lock_;
  std::FILE* log_;
  std::FILE* messages_;
  ProgressDisplay::Style style_;
  std::optional<ProgressDisplay> progress_;
};

}  // namespace kup::flash
