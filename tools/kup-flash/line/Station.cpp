#include "Station.h"

#include <mutex>
#include <vector>

#include "MemberPool.h"
#include "OutcomeTable.h"
#include "Recording.h"
#include "ShiftSummary.h"
#include "StationDisplay.h"
#include "update/OperatorTexts.h"

namespace kup::flash {

namespace {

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
    int shownPercent = -1;
  };

  void NotStarted(std::size_t i, PortOutcome outcome) override { Finish(i, outcome); }

  void Message(std::size_t i, const MemberMessage& message) override {
    switch (message.kind) {
      case MemberMessage::Kind::Progress:
        OnProgress(i, message.done, message.total);
        break;
      case MemberMessage::Kind::Log:
        OnLog(i, message.text);
        break;
      case MemberMessage::Kind::Error:
        display_.Message(i, message.text);
        break;
      case MemberMessage::Kind::Outcome:
        OnRun(i, message.outcome);
        break;
    }
  }

  void Said(std::size_t i, const std::string& text) override { display_.Message(i, text); }

  void Tick() override { display_.Tick(); }

  void OnProgress(std::size_t i, int done, int total) {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      const int percent = total > 0 ? done * 100 / total : 0;
      const bool redraw = percent != ports_[i].shownPercent || done == total;
      ports_[i].shownPercent = percent;
      if (!redraw) return;
    }
    display_.Progress(i, done, total);
  }

  // A station shows the run's steps as its states, not its log: every wait that starts
  // again says "Connect" anew, and would fill the screen of a station left waiting.
  void OnLog(std::size_t i, const std::string& text) {
    if (text == update::text::ConnectDevice) {
      std::size_t finished = 0;
      {
        const std::lock_guard<std::mutex> guard(lock_);
        finished = ports_[i].runs.size();
      }
      display_.Waiting(i, static_cast<int>(finished) + 1);
    } else if (text == update::text::Detected) {
      {
        const std::lock_guard<std::mutex> guard(lock_);
        ports_[i].inRun = true;
      }
      display_.Detected(i);
    }
  }

  // A run ended: numbered on its port, recorded and shown at once.
  void OnRun(std::size_t i, PortOutcome outcome) {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      ports_[i].inRun = false;
      ports_[i].shownPercent = -1;
    }
    Finish(i, outcome);
  }

  // A member ends at the cancel, or when its port cannot go on. One that ended in the middle
  // of a run without its outcome (it crashed, or was killed) leaves that run failed.
  void Ended(std::size_t i, int status, const RunSoFar& soFar) override {
    Port& port = ports_[i];
    if (port.inRun) {
      PortOutcome outcome = EndedWithoutResult(labels_[i], status, soFar);
      outcome.device = pool_.DeviceOf(i);
      port.inRun = false;
      Finish(i, outcome);
    }
    if (status == Done || status == Cancelled) {
      display_.Stopped(i, "cancelled");
    } else if (!port.runs.empty() && port.runs.back().exitCode == status) {
      display_.Stopped(i, ResultOf(port.runs.back()));
    } else {
      display_.Stopped(i, "ended (status " + std::to_string(status) + ")");
    }
  }

  // The member knows its port as given, or as "simulated"; here it is the station's, with the
  // run's number on it.
  void Finish(std::size_t i, PortOutcome& outcome) {
    outcome.port = labels_[i];
    {
      const std::lock_guard<std::mutex> guard(lock_);
      outcome.run = static_cast<int>(ports_[i].runs.size()) + 1;
    }
    std::size_t index = 0;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      index = ports_[i].runs.size();
      ports_[i].runs.push_back(outcome);
    }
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
  std::mutex lock_;  // guards what the readers learn
  std::vector<Port> ports_;
  MemberPool pool_;  // last: its readers are gone before what they tell of
};

}  // namespace

int RunStation(const Options& options, const FlashImage& image, const LineConsole& console) {
  return Station(options, image, console).Run();
}

}  // namespace kup::flash
