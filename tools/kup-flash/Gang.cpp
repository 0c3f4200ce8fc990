#include "Gang.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "GangArguments.h"
#include "GangDisplay.h"
#include "GangProtocol.h"
#include "GangTable.h"
#include "platform/CancelSignals.h"
#include "platform/Process.h"
#include "platform/System.h"

namespace kup::flash {

namespace {

std::atomic<bool> interrupted{false};

extern "C" void OnGangInterrupt(int) { interrupted = true; }

struct Member {
  platform::ChildProcess child;
  bool started = false;
  bool gotOutcome = false;
  PortOutcome outcome;
  std::thread reader;
};

// The names the table and the display give the members.
std::vector<std::string> Labels(const Options& options) {
  if (options.simulate == 0) return options.Ports();
  std::vector<std::string> labels;
  for (int n = 1; n <= options.simulate; ++n) labels.push_back("sim" + std::to_string(n));
  return labels;
}

}  // namespace

bool IsGang(const Options& options) { return options.simulate > 1 || options.ports.size() > 1; }

int RunGang(const Options& options) {
  platform::InstallCancelSignals(OnGangInterrupt);
  const std::vector<std::string> labels = Labels(options);
  const ProgressDisplay::Style style =
      options.quiet ? ProgressDisplay::Style::None
                    : (platform::StderrTakesCursorMoves() ? ProgressDisplay::Style::Bar : ProgressDisplay::Style::Lines);
  GangDisplay display(stderr, style, labels);
  const std::string program = platform::ExecutablePath();

  std::mutex lock;  // guards the members' outcomes and the count of readers still reading
  std::condition_variable ended;
  std::size_t reading = 0;
  std::vector<std::unique_ptr<Member>> members;
  // Started from this thread, which lives to the end: Linux ends a child with the thread that
  // started it.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    auto member = std::make_unique<Member>();
    member->outcome.port = labels[i];
    std::string error;
    if (interrupted) {
      member->outcome.exitCode = Cancelled;
      member->outcome.message = "cancelled";
    } else if (program.empty()) {
      member->outcome.exitCode = PortFailed;
      member->outcome.message = "kup-flash cannot find its own program file";
    } else if (!member->child.Start(program, MemberArguments(options, labels[i]), error)) {
      member->outcome.exitCode = PortFailed;
      member->outcome.message = error;
    } else {
      member->started = true;
    }
    if (!member->started) display.Message(i, member->outcome.message);
    members.push_back(std::move(member));
  }

  for (std::size_t i = 0; i < members.size(); ++i) {
    Member& member = *members[i];
    if (!member.started) continue;
    {
      const std::lock_guard<std::mutex> guard(lock);
      ++reading;
    }
    member.reader = std::thread([&, i] {
      std::string line;
      while (member.child.ReadLine(line)) {
        const auto message = ParseGangLine(line);
        if (!message) {
          // Not one of ours: what a member that went wrong wrote. Shown as it is.
          display.Message(i, line);
          continue;
        }
        switch (message->kind) {
          case GangMessage::Kind::Progress:
            display.Progress(i, message->done, message->total);
            break;
          case GangMessage::Kind::Log:
          case GangMessage::Kind::Error:
            display.Message(i, message->text);
            break;
          case GangMessage::Kind::Outcome: {
            const std::lock_guard<std::mutex> guard(lock);
            member.outcome = message->outcome;
            member.gotOutcome = true;
            break;
          }
        }
      }
      const std::lock_guard<std::mutex> guard(lock);
      --reading;
      ended.notify_all();
    });
  }

  // Until every member has ended its output; a cancel is passed on to all of them once.
  bool cancelled = false;
  {
    std::unique_lock<std::mutex> guard(lock);
    while (reading > 0) {
      ended.wait_for(guard, std::chrono::milliseconds(100));
      if (interrupted && !cancelled) {
        cancelled = true;
        for (const auto& member : members) {
          if (member->started) member->child.Terminate();
        }
      }
    }
  }

  std::vector<PortOutcome> outcomes;
  for (std::size_t i = 0; i < members.size(); ++i) {
    Member& member = *members[i];
    if (member.reader.joinable()) member.reader.join();
    if (member.started) {
      const int status = member.child.Wait();
      if (!member.gotOutcome) {
        member.outcome.exitCode = status == Updated ? DeviceFailed : status;
        member.outcome.message = "ended without a result (status " + std::to_string(status) + ")";
        display.Message(i, member.outcome.message);
      }
    }
    // The member knows its port as "simulated"; here it is the one of the gang it was.
    member.outcome.port = labels[i];
    outcomes.push_back(member.outcome);
  }
  std::fputs(GangTable(outcomes).c_str(), stdout);
  std::fflush(stdout);
  return GangExitCode(outcomes);
}

}  // namespace kup::flash
