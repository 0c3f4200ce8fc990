#include "Gang.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Cancel.h"
#include "GangDisplay.h"
#include "GangProtocol.h"
#include "GangTable.h"
#include "single/Report.h"
#include "record/ReportWriter.h"
#include "record/ShiftSummary.h"
#include "StationDisplay.h"
#include "platform/CancelSignals.h"
#include "platform/PortNames.h"
#include "platform/Process.h"
#include "platform/RunningProgram.h"
#include "platform/Terminal.h"
#include "update/OperatorTexts.h"

namespace kup::flash {

namespace {

using namespace std::chrono_literals;

// One port of the gang: its process and what it told us.
struct Member {
  platform::ChildProcess child;
  bool started = false;
  bool gotOutcome = false;
  int acknowledged = 0;  // records, as its progress said: what is known of a member that dies
  int shownPercent = -1;
  PortOutcome outcome;
  std::thread reader;
  // A station's: the runs it finished, and whether one is under way (a device was detected).
  std::vector<PortOutcome> runs;
  bool inRun = false;
};

// The names the table, the display and the report give the members.
std::vector<std::string> Labels(const Options& options) {
  if (options.simulate == 0) return options.Ports();
  std::vector<std::string> labels;
  for (int n = 1; n <= options.simulate; ++n) labels.push_back("sim" + std::to_string(n));
  return labels;
}

ProgressDisplay::Style DisplayStyle(const Options& options) {
  if (options.quiet) return ProgressDisplay::Style::None;
  return platform::StderrTakesCursorMoves() ? ProgressDisplay::Style::Bar : ProgressDisplay::Style::Lines;
}

class Gang {
 public:
  Gang(const Options& options, const FlashImage& image)
      : options_(options),
        image_(image),
        labels_(Labels(options)),
        display_(stderr, DisplayStyle(options), labels_),
        // Opened once, before any member starts: later lines go where the path led now.
        report_(
            options.report, [this](std::size_t i, const std::string& text) { Say(i, "kup-flash: " + text); },
            &CancelRequested()) {
    if (options.station) station_.emplace(stderr, platform::StderrTakesCursorMoves(), labels_);
    for (std::size_t i = 0; i < labels_.size(); ++i) {
      members_.push_back(std::make_unique<Member>());
      members_.back()->outcome.port = labels_[i];
    }
  }

  int Run() {
    Start();
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (!members_[i]->started) Finish(i, members_[i]->outcome);
    }
    HandOverImage();
    AwaitEveryMember();
    TakeRecordFailures();
    std::vector<PortOutcome> outcomes;
    for (const auto& member : members_) {
      if (station_) {
        outcomes.insert(outcomes.end(), member->runs.begin(), member->runs.end());
      } else {
        outcomes.push_back(member->outcome);
      }
    }
    std::fputs(GangTable(outcomes).c_str(), stdout);
    if (station_) EndShift(outcomes);
    std::fflush(stdout);
    if (const std::string lost = report_.CountText(); !lost.empty())
      std::fprintf(stderr, "kup-flash: %s\n", lost.c_str());
    return station_ ? StationExitCode(outcomes) : GangExitCode(outcomes);
  }

 private:
  // Every member's process, from this thread, which lives to the end: Linux ends a child with
  // the thread that started it. Started from the running program itself, not from its file's
  // name: a file replaced meanwhile would be another program, or none.
  void Start() {
    const std::string program = platform::RunningProgram();
    for (std::size_t i = 0; i < members_.size(); ++i) {
      Member& member = *members_[i];
      std::string error;
      if (CancelRequested()) {
        member.outcome =
            UnstartedOutcome(labels_[i], Cancelled, "cancelled before its update started", Reason::Cancelled);
        Say(i, member.outcome.message);
        continue;
      }
      if (program.empty()) {
        error = "kup-flash cannot find its own program file";
      } else if (member.child.Start(program, MemberArguments(options_, labels_[i]), error)) {
        member.started = true;
        ++running_;
        // Blocked in reads without a time-out: the cancel is this thread's to take.
        const platform::CancelSignalsKeptFromNewThreads mainThreadOnly;
        member.reader = std::thread([this, i] { Read(i); });
        continue;
      }
      member.outcome = UnstartedOutcome(labels_[i], PortFailed, "not started: " + error, Reason::NotStarted);
      member.outcome.result = "not started";
      Say(i, member.outcome.message);
    }
  }

  // The checked image, byte for byte, on every member's input. A member that is gone takes
  // nothing; its end says the rest.
  void HandOverImage() {
    std::vector<std::uint8_t> frame;
    const std::string header = ImageHeader(image_.table.size());
    frame.insert(frame.end(), header.begin(), header.end());
    frame.insert(frame.end(), image_.table.begin(), image_.table.end());
    for (const auto& member : members_) {
      if (CancelRequested()) return;
      std::string error;
      if (member->started) (void)member->child.WriteInput(frame, error);
    }
  }

  // On a thread of its own: the member's messages until its output ends.
  void Read(std::size_t i) {
    std::string line;
    while (members_[i]->child.ReadLine(line)) {
      if (const auto message = ParseGangLine(line)) {
        OnMessage(i, *message);
      } else {
        // Not one of ours: what a member that went wrong wrote. Shown as it is.
        Say(i, line);
      }
    }
    const std::lock_guard<std::mutex> guard(lock_);
    ended_.push_back(i);
    endedChanged_.notify_all();
  }

  void OnMessage(std::size_t i, const GangMessage& message) {
    switch (message.kind) {
      case GangMessage::Kind::Progress:
        OnProgress(i, message.done, message.total);
        break;
      case GangMessage::Kind::Log:
        if (station_) {
          OnStationLog(i, message.text);
        } else {
          display_.Message(i, message.text);
        }
        break;
      case GangMessage::Kind::Error:
        Say(i, message.text);
        break;
      case GangMessage::Kind::Outcome:
        if (station_) {
          OnStationRun(i, message.outcome);
        } else {
          const std::lock_guard<std::mutex> guard(lock_);
          members_[i]->outcome = message.outcome;
          members_[i]->gotOutcome = true;
        }
        break;
    }
  }

  // The count is kept for every record (what is known of a member that dies); the display
  // is redrawn only for a whole percent, all a bar or a line can show.
  void OnProgress(std::size_t i, int done, int total) {
    Member& member = *members_[i];
    bool redraw = false;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      member.acknowledged = done;
      const int percent = total > 0 ? done * 100 / total : 0;
      redraw = percent != member.shownPercent || done == total;
      member.shownPercent = percent;
    }
    if (!redraw) return;
    if (station_) {
      station_->Progress(i, done, total);
    } else {
      display_.Progress(i, done, total);
    }
  }

  // A station shows the run's steps as its states, not its log: every wait that starts
  // again says "Connect" anew, and would fill the screen of a station left waiting.
  void OnStationLog(std::size_t i, const std::string& text) {
    if (text == update::text::ConnectDevice) {
      station_->Waiting(i, static_cast<int>(members_[i]->runs.size()) + 1);
    } else if (text == update::text::Detected) {
      {
        const std::lock_guard<std::mutex> guard(lock_);
        members_[i]->inRun = true;
      }
      station_->Detected(i);
    }
  }

  // A station's run ended: numbered on its port, recorded and shown at once.
  void OnStationRun(std::size_t i, PortOutcome outcome) {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      members_[i]->inRun = false;
      members_[i]->acknowledged = 0;
      members_[i]->shownPercent = -1;
    }
    Finish(i, outcome);
  }

  // The outcome of a member's port, or of one of a station's runs: named as the gang names
  // the port, its line in the report, and for a station counted and kept.
  void Finish(std::size_t i, PortOutcome& outcome) {
    // The member knows its port as given, or as "simulated"; here it is the one of the gang.
    outcome.port = labels_[i];
    if (station_) outcome.run = static_cast<int>(members_[i]->runs.size()) + 1;
    std::optional<std::size_t> run;
    if (station_) {
      const std::lock_guard<std::mutex> guard(lock_);
      run = members_[i]->runs.size();
      members_[i]->runs.push_back(outcome);
    }
    Record(i, run, outcome);
    if (!station_) return;
    station_->Finished(i, outcome);
  }

  void Say(std::size_t i, const std::string& text) {
    if (station_) {
      station_->Message(i, text);
    } else {
      display_.Message(i, text);
    }
  }

  // Until every member has ended: each is concluded and recorded as it ends, and a cancel is
  // passed on to all of them once. Waits and signals to the members happen on this thread
  // alone.
  void AwaitEveryMember() {
    bool cancelled = false;
    std::unique_lock<std::mutex> guard(lock_);
    while (running_ > 0) {
      endedChanged_.wait_for(guard, 100ms, [this] { return !ended_.empty(); });
      if (station_) station_->Tick();
      if (CancelRequested() && !cancelled) {
        cancelled = true;
        for (const auto& member : members_) {
          if (member->started) member->child.Terminate();
        }
      }
      while (!ended_.empty()) {
        const std::size_t i = ended_.front();
        ended_.pop_front();
        guard.unlock();
        Conclude(i);
        guard.lock();
        --running_;
      }
    }
  }

  // A member whose output ended: its status, and what is known of it when it said nothing.
  void Conclude(std::size_t i) {
    Member& member = *members_[i];
    member.reader.join();
    const int status = member.child.Wait();
    if (station_) {
      ConcludeStation(i, status);
      return;
    }
    if (!member.gotOutcome) {
      const std::string why = "ended without a result (status " + std::to_string(status) + ")";
      member.outcome.exitCode = status == Updated ? DeviceFailed : status;
      member.outcome.result = why;
      member.outcome.message = why;
      member.outcome.reason = Reason::EndedWithoutResult;
      member.outcome.recordsAcknowledged = member.acknowledged;
      display_.Message(i, why);
    }
    if (member.outcome.device.empty() && options_.simulate == 0)
      member.outcome.device = platform::PortDevice(labels_[i]);
    Finish(i, member.outcome);
  }

  // A station's member ends at the cancel, or when its port cannot go on. One that ended in the
  // middle of a run without its outcome (it crashed, or was killed) leaves that run failed.
  void ConcludeStation(std::size_t i, int status) {
    Member& member = *members_[i];
    if (member.inRun) {
      const std::string why = "ended without a result (status " + std::to_string(status) + ")";
      PortOutcome outcome =
          UnstartedOutcome(labels_[i], status == Updated ? DeviceFailed : status, why, Reason::EndedWithoutResult);
      outcome.result = why;
      outcome.recordsAcknowledged = member.acknowledged;
      if (options_.simulate == 0) outcome.device = platform::PortDevice(labels_[i]);
      member.inRun = false;
      Finish(i, outcome);
    }
    if (status == Updated || status == Cancelled) {
      station_->Stopped(i, "cancelled");
    } else if (!member.runs.empty() && member.runs.back().exitCode == status) {
      station_->Stopped(i, ResultOf(member.runs.back()));
    } else {
      station_->Stopped(i, "ended (status " + std::to_string(status) + ")");
    }
  }

  // The port's line in the report: every port gets one, whatever became of it; a station's
  // every run (run: its place among the port's runs). Queued: a reader of the report that is
  // slow or stuck holds no member up. Whether it was written is known at the end.
  void Record(std::size_t i, std::optional<std::size_t> run, const PortOutcome& outcome) {
    if (!report_.Enabled()) return;
    const std::size_t ticket = report_.Write(UpdateRecordLine(outcome, image_, PlaceOf(outcome, options_.stationName)),
                                             RecordName(outcome), i);
    const std::lock_guard<std::mutex> guard(lock_);
    recorded_.push_back({ticket, i, run});
  }

  // Once every line is written or given up: an update whose line was lost is told apart.
  void TakeRecordFailures() {
    report_.Finish();
    const std::lock_guard<std::mutex> guard(lock_);
    for (const Recorded& line : recorded_) {
      const std::string failure = report_.Failure(line.ticket);
      if (failure.empty()) continue;
      Member& member = *members_[line.member];
      PortOutcome& outcome = line.run ? member.runs[*line.run] : member.outcome;
      const int status = StatusWithRecord(outcome, failure);
      if (status == outcome.exitCode) continue;
      outcome.exitCode = status;
      outcome.result.clear();
      outcome.message = failure;
    }
  }

  // The shift's figures after the table, and as the report's last line.
  void EndShift(const std::vector<PortOutcome>& runs) {
    ShiftSummary summary = SummarizeShift(runs, labels_, shiftStart_, std::chrono::system_clock::now(),
                                          std::chrono::duration<double>(Clock::now() - shiftBegan_).count());
    summary.linesNotWritten = report_.NotWritten();
    std::fputs(ShiftSummaryText(summary).c_str(), stdout);
    if (!report_.Enabled()) return;
    report_.Write(ShiftSummaryLine(summary, options_.stationName), "the shift's summary");
    report_.Finish();
  }

  const Options& options_;
  const FlashImage& image_;
  const std::vector<std::string> labels_;
  GangDisplay display_;
  std::optional<StationDisplay> station_;  // a station's display, in place of the gang's
  std::vector<std::unique_ptr<Member>> members_;
  std::mutex lock_;  // guards what the readers learn, and the members that ended
  std::condition_variable endedChanged_;
  std::deque<std::size_t> ended_;
  std::size_t running_ = 0;  // members started and not yet concluded
  // A line queued for the report, and whose outcome it is: a member's (run empty) or one of a
  // station's runs.
  struct Recorded {
    std::size_t ticket;
    std::size_t member;
    std::optional<std::size_t> run;
  };
  std::vector<Recorded> recorded_;
  ReportWriter report_;
  using Clock = std::chrono::steady_clock;
  const std::chrono::system_clock::time_point shiftStart_ = std::chrono::system_clock::now();
  const Clock::time_point shiftBegan_ = Clock::now();
};

}  // namespace

bool IsGang(const Options& options) { return options.station || options.simulate > 1 || options.ports.size() > 1; }

int RunGang(const Options& options, const FlashImage& image) { return Gang(options, image).Run(); }

}  // namespace kup::flash
