#pragma once
// The device around its loader: power-up and identification on the line, the loader's
// answers with the faults asked for, the line's pace, and the runs that make up a session.
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/kup-sim/Contract.h"
#include "tools/kup-sim/Line.h"
#include "tools/kup-sim/Loader.h"
#include "tools/kup-sim/Options.h"
#include "tools/kup-sim/Pacer.h"
#include "tools/kup-sim/RefusalLog.h"
#include "tools/kup-sim/Turnaround.h"
#include "tools/kup-sim/Verdict.h"

namespace kup::sim {

class Simulator {
 public:
  Simulator(const Options& options, Line& line, Loader& loader, const ExpectedImage* image, std::FILE* log);

  // Serves runs until enough have been served, the line goes away or `stopFd` (a signalfd)
  // becomes readable. Returns the exit status: 0 good, 1 bad, 2 a failure of our own.
  int Serve(int stopFd);

 private:
  enum class Power { Off, PoweringUp, AwaitingId, Listening };

  // Whether the faults apply to the run that is (or would be) under way; after the runs
  // --fault-runs names, the device is a sound one.
  bool FaultsApply() const;
  const Faults& ActiveFaults() const;
  void Step(Clock::time_point now);
  void OnLine(const LineEvents& events, Clock::time_point now);
  void PowerUp(Clock::time_point now);
  void SendId(Clock::time_point now);
  void OnByte(std::uint8_t byte, Clock::time_point now);
  void OnReply(const Reply& reply, Clock::time_point now);
  bool SentBeforeAnswer(int record, Clock::time_point at) const;
  void TellBreach();
  void GoDeaf(int record, Clock::time_point at);
  void StartPowerUp(Clock::time_point now);
  // Since the last power-up the host has sent nothing: no byte before the identification
  // byte, no record begun.
  bool NothingHeardSincePowerUp() const;
  void EndRun();
  void WriteDump();
  std::optional<Clock::time_point> IdTime() const;
  std::optional<Clock::time_point> Deadline(bool outputBlocked) const;
  int Finish();
  void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Say(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void SayList(const char* format, std::va_list args);

  const Options& options_;
  Line& line_;
  Loader& loader_;
  const ExpectedImage* image_;
  std::FILE* log_;
  Pacer pacer_;
  Turnaround turnaround_;
  Contract contract_;
  RefusalLog refusals_;

  Power power_ = Power::Off;
  bool runOpen_ = false;    // a run began (power came) and has not been summed up yet
  bool silentRun_ = false;  // the host opened the port of a device that never powers up
  Clock::time_point powerAt_{};
  Clock::time_point powerByteSent_{};  // when 0x20 is on the line
  Clock::time_point lastBreak_{};
  int breaksSincePower_ = 0;
  int ignored_ = 0;  // bytes received before the loader listened
  int overruns_ = 0;
  int runsDone_ = 0;
  Clock::time_point runEndedAt_{};  // when the latest run ended
  bool noMoreDevices_ = false;      // a station's devices are all done: none powers up any more
  std::optional<RunCounts> lastRun_;
  std::string lastBreach_;  // of the last run
  bool breachTold_ = false;

  // The latest answer to a record: the record, the answer's place in the pacer's output and,
  // once written, when it went to the line.
  struct Answer {
    int record = 0;
    std::uint64_t position = 0;
    std::optional<Clock::time_point> writtenAt;
  };
  Answer lastAnswer_;

  bool deaf_ = false;  // fault deaf-at: the line is no longer read
  Clock::time_point nextBeat_{};
  bool done_ = false;
  bool failed_ = false;  // a failure of our own (dump not written)
};

}  // namespace kup::sim
