#include "MemberPool.h"

#include "Cancel.h"
#include "platform/CancelSignals.h"
#include "platform/PortNames.h"
#include "platform/RunningProgram.h"

namespace kup::flash {

using namespace std::chrono_literals;

PortOutcome EndedWithoutResult(const std::string& port, int status, const RunSoFar& soFar) {
  const std::string why = "ended without a result (status " + std::to_string(status) + ")";
  // A member that ended well without its outcome still left its port without a verdict.
  PortOutcome outcome =
      UnstartedOutcome(port, status == Updated ? DeviceFailed : status, why, Reason::EndedWithoutResult);
  outcome.result = why;
  outcome.recordsAcknowledged = soFar.acknowledged;
  return outcome;
}

std::vector<std::string> MemberLabels(const Options& options) {
  if (options.simulate == 0) return options.Ports();
  std::vector<std::string> labels;
  for (int n = 1; n <= options.simulate; ++n) labels.push_back("sim" + std::to_string(n));
  return labels;
}

MemberPool::MemberPool(const Options& options, const std::vector<std::string>& labels, Listener& listener)
    : options_(options), labels_(labels), listener_(listener) {
  for (std::size_t i = 0; i < labels_.size(); ++i) members_.push_back(std::make_unique<Member>());
}

MemberPool::~MemberPool() {
  for (const auto& member : members_) {
    if (member->reader.joinable()) member->reader.join();
  }
}

void MemberPool::Run(const FlashImage& image) {
  Start();
  HandOverImage(image);
  AwaitEveryMember();
}

// Started from the running program itself, not from its file's name: a file replaced
// meanwhile would be another program, or none.
void MemberPool::Start() {
  const std::string program = platform::RunningProgram();
  std::vector<std::pair<std::size_t, PortOutcome>> notStarted;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    Member& member = *members_[i];
    std::string error;
    if (CancelRequested()) {
      notStarted.emplace_back(
          i, UnstartedOutcome(labels_[i], Cancelled, "cancelled before its update started", Reason::Cancelled));
      listener_.Said(i, notStarted.back().second.message);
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
    PortOutcome outcome = UnstartedOutcome(labels_[i], PortFailed, "not started: " + error, Reason::NotStarted);
    outcome.result = "not started";
    listener_.Said(i, outcome.message);
    notStarted.emplace_back(i, outcome);
  }
  for (auto& [i, outcome] : notStarted) listener_.NotStarted(i, std::move(outcome));
}

// The checked image, byte for byte, on every member's input. A member that is gone takes
// nothing; its end says the rest.
void MemberPool::HandOverImage(const FlashImage& image) {
  std::vector<std::uint8_t> frame;
  const std::string header = ImageHeader(image.table.size());
  frame.insert(frame.end(), header.begin(), header.end());
  frame.insert(frame.end(), image.table.begin(), image.table.end());
  for (const auto& member : members_) {
    if (CancelRequested()) return;
    std::string error;
    if (member->started) (void)member->child.WriteInput(frame, error);
  }
}

// On a thread of its own: the member's messages until its output ends.
void MemberPool::Read(std::size_t i) {
  Member& member = *members_[i];
  std::string line;
  while (member.child.ReadLine(line)) {
    const auto message = ParseMemberLine(line);
    if (!message) {
      listener_.Said(i, line);
      continue;
    }
    {
      const std::lock_guard<std::mutex> guard(lock_);
      if (message->kind == MemberMessage::Kind::Progress) member.soFar.acknowledged = message->done;
      // A run's outcome closes it: a station's next run starts from nothing.
      if (message->kind == MemberMessage::Kind::Outcome) member.soFar = RunSoFar{};
    }
    listener_.Message(i, *message);
  }
  const std::lock_guard<std::mutex> guard(lock_);
  ended_.push_back(i);
  endedChanged_.notify_all();
}

// Until every member has ended. Waits and signals to the members happen on this thread alone.
void MemberPool::AwaitEveryMember() {
  bool cancelled = false;
  std::unique_lock<std::mutex> guard(lock_);
  while (running_ > 0) {
    endedChanged_.wait_for(guard, 100ms, [this] { return !ended_.empty(); });
    guard.unlock();
    listener_.Tick();
    guard.lock();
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

// A member whose output ended: its status, and what is known of the run it had under way.
void MemberPool::Conclude(std::size_t i) {
  Member& member = *members_[i];
  member.reader.join();
  const int status = member.child.Wait();
  RunSoFar soFar;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    soFar = member.soFar;
  }
  listener_.Ended(i, status, soFar);
}

std::string MemberPool::DeviceOf(std::size_t i) const {
  return options_.simulate == 0 ? platform::PortDevice(labels_[i]) : std::string();
}

}  // namespace kup::flash
