#include "MemberPool.h"

#include "Cancel.h"
#include "platform/CancelSignals.h"
#include "platform/PortNames.h"
#include "platform/RunningProgram.h"

namespace kup::flash {

using namespace std::chrono_literals;

PortOutcome EndedWithoutResult(const std::string& port, const MemberEnd& end) {
  const std::string why = "ended without a result (status " + std::to_string(end.status) + ")";
  // A member that ended well without its outcome still left its port without a verdict; one
  // killed at the cancel was cancelled.
  const int code = end.stuck ? Cancelled : end.status == Updated ? DeviceFailed : end.status;
  PortOutcome outcome = UnstartedOutcome(port, code, why, Reason::EndedWithoutResult);
  outcome.result = why;
  if (end.stuck) {
    outcome.message = "did not end within " + std::to_string(CancelBound.count()) + " s of the cancel: killed";
  }
  if (end.soFar.started) {
    outcome.start = end.soFar.start;
    outcome.seconds = std::max(0.0, std::chrono::duration<double>(end.at - end.soFar.start).count());
  }
  outcome.chipsErased = end.soFar.chipsErased;
  outcome.recordsAcknowledged = end.soFar.acknowledged;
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
  image_ = &image;
  // Started from the running program itself, not from its file's name: a file replaced
  // meanwhile would be another program, or none.
  program_ = platform::RunningProgram();
  std::vector<std::pair<std::size_t, PortOutcome>> notStarted;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    std::string error;
    if (CancelRequested()) {
      notStarted.emplace_back(
          i, UnstartedOutcome(labels_[i], Cancelled, "cancelled before its update started", Reason::Cancelled));
      listener_.Said(i, notStarted.back().second.message);
    } else if (!Start(i, error)) {
      PortOutcome outcome = UnstartedOutcome(labels_[i], PortFailed, "not started: " + error, Reason::NotStarted);
      outcome.result = "not started";
      listener_.Said(i, outcome.message);
      notStarted.emplace_back(i, outcome);
    }
  }
  for (auto& [i, outcome] : notStarted) listener_.NotStarted(i, std::move(outcome));
  for (const auto& member : members_) {
    if (CancelRequested()) break;
    if (member->running) HandOverImage(*member);
  }
  AwaitEveryMember();
}

bool MemberPool::Start(std::size_t i, std::string& error) {
  Member& member = *members_[i];
  if (program_.empty()) {
    error = "kup-flash cannot find its own program file";
    return false;
  }
  member.child = std::make_unique<platform::ChildProcess>();
  if (!member.child->Start(program_, MemberArguments(options_, labels_[i]), error)) return false;
  member.running = true;
  member.stuck = false;
  member.soFar = RunSoFar{};
  ++running_;
  // Blocked in reads without a time-out: the cancel is this thread's to take.
  const platform::CancelSignalsKeptFromNewThreads mainThreadOnly;
  member.reader = std::thread([this, i] { Read(i); });
  return true;
}

bool MemberPool::Restart(std::size_t i) {
  std::string error;
  if (CancelRequested()) return false;
  if (!Start(i, error)) {
    listener_.Said(i, "not started again: " + error);
    return false;
  }
  HandOverImage(*members_[i]);
  return true;
}

// The checked image, byte for byte, on the member's input. A member that is gone takes
// nothing; its end says the rest.
void MemberPool::HandOverImage(Member& member) {
  std::vector<std::uint8_t> frame;
  const std::string header = ImageHeader(image_->table.size());
  frame.insert(frame.end(), header.begin(), header.end());
  frame.insert(frame.end(), image_->table.begin(), image_->table.end());
  std::string error;
  (void)member.child->WriteInput(frame, error);
}

// On a thread of its own: the member's lines until its output ends, handed over.
void MemberPool::Read(std::size_t i) {
  Member& member = *members_[i];
  std::string line;
  while (member.child->ReadLine(line)) {
    if (auto message = ParseMemberLine(line)) {
      HandOver({Event::Kind::Message, i, std::move(*message), {}});
    } else {
      HandOver({Event::Kind::Said, i, {}, line});
    }
  }
  HandOver({Event::Kind::Ended, i, {}, {}});
}

void MemberPool::HandOver(Event event) {
  const std::lock_guard<std::mutex> guard(lock_);
  events_.push_back(std::move(event));
  eventsChanged_.notify_all();
}

// What the member says of its run is kept for a record of a run it does not finish.
void MemberPool::Tell(Event& event) {
  const std::size_t i = event.member;
  switch (event.kind) {
    case Event::Kind::Said:
      listener_.Said(i, event.text);
      return;
    case Event::Kind::Ended:
      Conclude(i);
      return;
    case Event::Kind::Message:
      break;
  }
  const MemberMessage& message = event.message;
  RunSoFar& soFar = members_[i]->soFar;
  switch (message.kind) {
    case MemberMessage::Kind::Started:
      soFar = RunSoFar{true, message.start, 0, 0};
      members_[i]->shownPercent = -1;
      return;
    case MemberMessage::Kind::Erased:
      soFar.chipsErased = message.chips;
      return;
    case MemberMessage::Kind::Outcome:
      // A run's outcome closes it: a station's next run starts from nothing.
      soFar = RunSoFar{};
      members_[i]->shownPercent = -1;
      listener_.Outcome(i, std::move(event.message.outcome));
      return;
    case MemberMessage::Kind::Progress: {
      soFar.acknowledged = message.done;
      const int percent = message.total > 0 ? message.done * 100 / message.total : 0;
      if (percent == members_[i]->shownPercent && message.done != message.total) return;
      members_[i]->shownPercent = percent;
      break;
    }
    case MemberMessage::Kind::Log:
    case MemberMessage::Kind::Error:
      break;
  }
  listener_.Message(i, message);
}

// Until every member has ended, a station's started again included. Waits and signals to the
// members happen on this thread alone.
void MemberPool::AwaitEveryMember() {
  bool passed = false;
  std::chrono::steady_clock::time_point passedAt{};
  std::unique_lock<std::mutex> guard(lock_);
  while (running_ > 0) {
    eventsChanged_.wait_for(guard, 100ms, [this] { return !events_.empty(); });
    guard.unlock();
    listener_.Tick();
    PassOnTheCancel(passed, passedAt);
    guard.lock();
    while (!events_.empty()) {
      Event event = std::move(events_.front());
      events_.pop_front();
      guard.unlock();
      Tell(event);
      guard.lock();
    }
  }
}

// The cancel to every member once, each with its clean-up; a member that has not ended within
// CancelBound of it is killed, and said.
void MemberPool::PassOnTheCancel(bool& passed, std::chrono::steady_clock::time_point& passedAt) {
  if (!CancelRequested()) return;
  const auto now = std::chrono::steady_clock::now();
  if (!passed) {
    passed = true;
    passedAt = now;
    for (const auto& member : members_) {
      if (member->running) member->child->Terminate();
    }
    return;
  }
  if (now - passedAt < CancelBound) return;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    Member& member = *members_[i];
    if (!member.running || member.stuck) continue;
    member.stuck = true;
    listener_.Said(i, "did not end within " + std::to_string(CancelBound.count()) + " s of the cancel: killed");
    member.child->Kill();
  }
}

// A member whose output ended: its status, and what is known of the run it had under way.
void MemberPool::Conclude(std::size_t i) {
  Member& member = *members_[i];
  member.reader.join();
  MemberEnd end;
  end.status = member.child->Wait();
  end.at = std::chrono::system_clock::now();
  end.stuck = member.stuck;
  end.soFar = member.soFar;
  member.running = false;
  --running_;
  listener_.Ended(i, end);
}

std::string MemberPool::DeviceOf(std::size_t i) const {
  return options_.simulate == 0 ? platform::PortDevice(labels_[i]) : std::string();
}

}  // namespace kup::flash
