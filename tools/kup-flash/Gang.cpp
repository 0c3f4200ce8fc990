#include "Gang.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Cancel.h"
#include "GangArguments.h"
#include "GangDisplay.h"
#include "GangProtocol.h"
#include "GangTable.h"
#include "Report.h"
#include "platform/CancelSignals.h"
#include "platform/PortNames.h"
#include "platform/Process.h"
#include "platform/System.h"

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
      : options_(options), image_(image), labels_(Labels(options)), display_(stderr, DisplayStyle(options), labels_) {
    for (std::size_t i = 0; i < labels_.size(); ++i) {
      members_.push_back(std::make_unique<Member>());
      members_.back()->outcome.port = labels_[i];
    }
  }

  int Run() {
    Start();
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (!members_[i]->started) Record(i);
    }
    HandOverImage();
    AwaitEveryMember();
    std::vector<PortOutcome> outcomes;
    for (const auto& member : members_) outcomes.push_back(member->outcome);
    std::fputs(GangTable(outcomes).c_str(), stdout);
    std::fflush(stdout);
    return GangExitCode(outcomes);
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
        member.outcome = UnstartedOutcome(labels_[i], Cancelled, "cancelled before its update started");
        display_.Message(i, member.outcome.message);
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
      member.outcome = UnstartedOutcome(labels_[i], PortFailed, "not started: " + error);
      member.outcome.result = "not started";
      display_.Message(i, member.outcome.message);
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
    Member& member = *members_[i];
    std::string line;
    while (member.child.ReadLine(line)) {
      const auto message = ParseGangLine(line);
      if (!message) {
        // Not one of ours: what a member that went wrong wrote. Shown as it is.
        display_.Message(i, line);
        continue;
      }
      switch (message->kind) {
        case GangMessage::Kind::Progress: {
          bool redraw = false;
          {
            const std::lock_guard<std::mutex> guard(lock_);
            member.acknowledged = message->done;
            const int percent = message->total > 0 ? message->done * 100 / message->total : 0;
            redraw = percent != member.shownPercent || message->done == message->total;
            member.shownPercent = percent;
          }
          // A whole percent is all a bar or a line can show.
          if (redraw) display_.Progress(i, message->done, message->total);
          break;
        }
        case GangMessage::Kind::Log:
        case GangMessage::Kind::Error:
          display_.Message(i, message->text);
          break;
        case GangMessage::Kind::Outcome: {
          const std::lock_guard<std::mutex> guard(lock_);
          member.outcome = message->outcome;
          member.gotOutcome = true;
          break;
        }
      }
    }
    const std::lock_guard<std::mutex> guard(lock_);
    ended_.push_back(i);
    endedChanged_.notify_all();
  }

  // Until every member has ended: each is concluded and recorded as it ends, and a cancel is
  // passed on to all of them once. Waits and signals to the members happen on this thread
  // alone.
  void AwaitEveryMember() {
    bool cancelled = false;
    std::unique_lock<std::mutex> guard(lock_);
    while (running_ > 0) {
      endedChanged_.wait_for(guard, 100ms, [this] { return !ended_.empty(); });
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
        Record(i);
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
    if (!member.gotOutcome) {
      const std::string why = "ended without a result (status " + std::to_string(status) + ")";
      member.outcome.exitCode = status == Updated ? DeviceFailed : status;
      member.outcome.result = why;
      member.outcome.message = why;
      member.outcome.recordsAcknowledged = member.acknowledged;
      display_.Message(i, why);
    }
    // The member knows its port as given, or as "simulated"; here it is the one of the gang.
    member.outcome.port = labels_[i];
    if (member.outcome.device.empty() && options_.simulate == 0)
      member.outcome.device = platform::PortDevice(labels_[i]);
  }

  // The port's line in the report: every port gets one, whatever became of it.
  void Record(std::size_t i) {
    if (options_.report.empty()) return;
    PortOutcome& outcome = members_[i]->outcome;
    std::string failure;
    const int status = AppendUpdateRecord(options_.report, outcome, image_, failure);
    if (failure.empty()) return;
    display_.Message(i, "kup-flash: " + failure);
    if (status != outcome.exitCode) {
      outcome.exitCode = status;
      outcome.result.clear();
      outcome.message = failure;
    }
  }

  const Options& options_;
  const FlashImage& image_;
  const std::vector<std::string> labels_;
  GangDisplay display_;
  std::vector<std::unique_ptr<Member>> members_;
  std::mutex lock_;  // guards what the readers learn, and the members that ended
  std::condition_variable endedChanged_;
  std::deque<std::size_t> ended_;
  std::size_t running_ = 0;  // members started and not yet concluded
};

}  // namespace

bool IsGang(const Options& options) { return options.simulate > 1 || options.ports.size() > 1; }

int RunGang(const Options& options, const FlashImage& image) { return Gang(options, image).Run(); }

}  // namespace kup::flash
