#include "Station.h"

#include <vector>

#include "MemberPool.h"
#include "OutcomeTable.h"
#include "Recording.h"
#include "ShiftSummary.h"
#include "StationDisplay.h"
#include "update/OperatorTexts.h"

namespace kup::flash {

namespace {

// A port whose member ends again and again without finishing a run is given up.
constexpr int MaxRestarts = 3;

class Station final : public MemberPool::Listener {
 public:
  Station(const Options& options, const FlashImage& image, const LineConsole& console)
      : options_(options),
        image_(image),
        console_(console),
        labels_(MemberLabels(options)),
        display_(console.display, console.cursorMoves, labels_, console.terminal),
        recording_(options, image,
                   [this](std::size_t i, const std::string& text) { display_.Message(i, "kup-flash: " + text); }),
        ports_(labels_.size()),
        pool_(options, labels_, *this) {}

  int Run() {
    pool_.Run(image_);
    recording_.Settle([this](std::size_t i, std::size_t run) -> PortOutcome& { return ports_[i].runs[run]; });
    std::vector<PortOutcome> runs;
    for (const Port& port : ports_) runs.insert(runs.end(), port.runs.begin(), port.runs.end());
    std::fputs(OutcomeTable(runs).c_str(), console_.table);
    EndShift(runs);
    std::fflush(console_.table);
    if (const std::string lost = recording_.CountText(); !lost.empty())
      std::fprintf(console_.display, "kup-flash: %s\n", lost.c_str());
    return StationExitCode(runs);
  }

 private:
  struct Port {
    std::vector<PortOutcome> runs;  // those finished
    bool inRun = false;             // a device was detected, its run is under way
    int restarts = 0;               // members started again since the last run that ended of itself
  };

  void NotStarted(std::size_t i, PortOutcome outcome) override { Finish(i, outcome); }

  void Message(std::size_t i, const MemberMessage& message) override {
    switch (message.kind) {
      case MemberMessage::Kind::Progress:
        display_.Progress(i, message.done, message.total);
        break;
      case MemberMessage::Kind::Log:
        OnLog(i, message.text);
        break;
      case MemberMessage::Kind::Error:
        display_.Message(i, message.text);
        break;
      case MemberMessage::Kind::Outcome:
      case MemberMessage::Kind::Started:
      case MemberMessage::Kind::Erased:
        break;
    }
  }

  void Said(std::size_t i, const std::string& text) override { display_.Message(i, text); }

  void Tick() override { display_.Tick(); }

  // A station shows the run's steps as its states, not its log: every wait that starts
  // again says "Connect" anew, and would fill the screen of a station left waiting.
  void OnLog(std::size_t i, const std::string& text) {
    if (text == update::text::ConnectDevice) {
      display_.Waiting(i, static_cast<int>(ports_[i].runs.size()) + 1);
    } else if (text == update::text::Detected) {
      ports_[i].inRun = true;
      display_.Detected(i);
    }
  }

  // A run ended: numbered on its port, recorded and shown at once.
  void Outcome(std::size_t i, PortOutcome outcome) override {
    ports_[i].inRun = false;
    ports_[i].restarts = 0;
    Finish(i, outcome);
  }

  // A member ends at the cancel, or when its port cannot go on. One that ended otherwise (it
  // crashed, or was killed) leaves a failed run, whether it was in one or waited, and its
  // port is taken on by a new member.
  void Ended(std::size_t i, const MemberEnd& end) override {
    Port& port = ports_[i];
    const bool inRun = port.inRun;
    port.inRun = false;
    const bool atTheCancel = end.status == Done || end.status == Cancelled || end.stuck;
    const bool portCannotGoOn = end.status == PortFailed || end.status == Usage || end.status == DamagedData;
    if (inRun || !(atTheCancel || portCannotGoOn)) {
      PortOutcome outcome = EndedWithoutResult(labels_[i], end);
      outcome.device = pool_.DeviceOf(i);
      Finish(i, outcome);
    }
    const std::string ended = "ended (status " + std::to_string(end.status) + ")";
    if (atTheCancel) {
      display_.Stopped(i, end.stuck ? "killed at the cancel" : "cancelled");
    } else if (portCannotGoOn) {
      display_.Stopped(
          i, !port.runs.empty() && port.runs.back().exitCode == end.status ? ResultOf(port.runs.back()) : ended);
    } else if (port.restarts < MaxRestarts) {
      ++port.restarts;
      if (pool_.Restart(i)) {
        display_.Message(i, ended + ": started again");
      } else {
        display_.Stopped(i, ended);
      }
    } else {
      display_.Stopped(i, ended + ", " + std::to_string(MaxRestarts) + " times without a run: given up");
    }
  }

  // The member knows its port as given, or as "simulated"; here it is the station's, with the
  // run's number on it.
  void Finish(std::size_t i, PortOutcome& outcome) {
    outcome.port = labels_[i];
    outcome.run = static_cast<int>(ports_[i].runs.size()) + 1;
    const std::size_t index = ports_[i].runs.size();
    ports_[i].runs.push_back(outcome);
    recording_.Record(i, index, outcome);
    display_.Finished(i, outcome);
  }

  // The shift's figures after the table, and as the report's last line.
  void EndShift(const std::vector<PortOutcome>& runs) {
    ShiftSummary summary = SummarizeShift(runs, labels_, shiftStart_, std::chrono::system_clock::now(),
                                          std::chrono::duration<double>(Clock::now() - shiftBegan_).count());
    summary.linesNotWritten = recording_.NotWritten();
    std::fputs(ShiftSummaryText(summary).c_str(), console_.table);
    recording_.WriteLast(ShiftSummaryLine(summary, options_.stationName), "the shift's summary");
  }

  const Options& options_;
  const FlashImage& image_;
  const LineConsole& console_;
  const std::vector<std::string> labels_;
  StationDisplay display_;
  Recording recording_;
  using Clock = std::chrono::steady_clock;
  const std::chrono::system_clock::time_point shiftStart_ = std::chrono::system_clock::now();
  const Clock::time_point shiftBegan_ = Clock::now();
  std::vector<Port> ports_;
  MemberPool pool_;  // last: its readers are gone before what they tell of
};

}  // namespace

int RunStation(const Options& options, const FlashImage& image, const LineConsole& console) {
  return Station(options, image, console).Run();
}

}  // namespace kup::flash
