#include "tools/kup-sim/Simulator.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "platform/ErrnoText.h"
#include "tools/kup-sim/Dump.h"

namespace kup::sim {
namespace {

constexpr std::uint8_t PowerUpByte = 0x20;
constexpr std::uint8_t IdByte = 0x51;
// A port that reports a held break again and again has seen it released once the reports
// stop for this long.
constexpr auto ReleaseGap = std::chrono::milliseconds(100);
// Bytes a real port may hold for us before its UART overruns.
constexpr std::size_t OverrunLimit = 16 * Pacer::MaxQueued;
// A deaf device still sends 0x59 this often, as answers held back from before would come.
constexpr auto DeafBeat = std::chrono::milliseconds(100);

std::chrono::milliseconds Ms(int ms) { return std::chrono::milliseconds(ms); }

}  // namespace

Simulator::Simulator(const Options& options, Line& line, Loader& loader, const ExpectedImage* image, std::FILE* log)
    : options_(options),
      line_(line),
      loader_(loader),
      image_(image),
      log_(log),
      pacer_(options.baud),
      contract_(image) {}

void Simulator::SayList(const char* format, std::va_list args) {
  std::fputs("kup-sim: ", log_);
  std::vfprintf(log_, format, args);
  std::fputc('\n', log_);
  std::fflush(log_);
}

void Simulator::Say(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  SayList(format, args);
  va_end(args);
}

void Simulator::Note(const char* format, ...) {
  if (!options_.verbose) return;
  std::va_list args;
  va_start(args, format);
  SayList(format, args);
  va_end(args);
}

bool Simulator::FaultsApply() const {
  const int run = runsDone_ + 1;
  return run >= options_.faultsFrom && (options_.faultRuns == 0 || run < options_.faultsFrom + options_.faultRuns);
}

const Faults& Simulator::ActiveFaults() const {
  static const Faults none;
  return FaultsApply() ? options_.faults : none;
}

std::optional<Clock::time_point> Simulator::IdTime() const {
  if (power_ != Power::AwaitingId) return std::nullopt;
  // A port that keeps reporting the held break lets us see its release; one that reports a
  // break once does not, and the host, which does not flush, takes 0x51 queued early as well.
  if (line_.BreakDriven() && breaksSincePower_ > 1) return std::max(powerByteSent_, lastBreak_ + ReleaseGap);
  return powerByteSent_ + Ms(options_.idDelayMs);
}

std::optional<Clock::time_point> Simulator::Deadline(bool outputBlocked) const {
  std::optional<Clock::time_point> deadline;
  auto consider = [&](std::optional<Clock::time_point> t) {
    if (t && (!deadline || *t < *deadline)) deadline = t;
  };
  if (power_ == Power::PoweringUp) consider(powerAt_);
  consider(IdTime());
  consider(pacer_.NextInputDue());
  if (!outputBlocked) consider(pacer_.NextOutputDue());  // else the line wakes us when it takes more
  consider(line_.NextSample());
  if (deaf_) consider(nextBeat_);
  return deadline;
}

void Simulator::PowerUp(Clock::time_point now) {
  loader_.StartRun();
  contract_.StartRun();
  breachTold_ = false;
  lastAnswer_ = Answer{};
  deaf_ = false;
  runOpen_ = true;
  ignored_ = 0;
  int sent = 0;
  for (int value = 0; sent < ActiveFaults().garbage; ++value) {
    if (std::uint8_t(value) == PowerUpByte) continue;
    pacer_.Send(std::uint8_t(value), now);
    ++sent;
  }
  powerByteSent_ = pacer_.Send(PowerUpByte, now);
  power_ = Power::AwaitingId;
  Note("powered up: %d other byte(s), then 20", sent);
}

void Simulator::SendId(Clock::time_point now) {
  const std::uint8_t id = ActiveFaults().wrongId.value_or(IdByte);
  pacer_.Send(id, now);
  power_ = Power::Listening;
  Note("identification byte %02X sent", id);
  if (ignored_ != 0) Say("ignored %d byte(s) received before the identification byte", ignored_);
}

void Simulator::OnByte(std::uint8_t byte, Clock::time_point now) {
  if (power_ != Power::Listening) {
    ++ignored_;
    return;
  }
  // The cable comes out as record K begins: the loader never gets it.
  const int next = loader_.Counts().records + (loader_.InRecord() ? 2 : 1);
  if (byte == ':' && next == ActiveFaults().hangupAt) {
    Say("record %d: the line goes away (fault hangup-at)", next);
    line_.Drop();
    EndRun();
    done_ = true;
    return;
  }
  if (byte == ':' && next == ActiveFaults().deafAt && !deaf_) {
    GoDeaf(next, now);
    return;
  }
  if (deaf_) return;
  if (byte == ':' && next > 1 && SentBeforeAnswer(next, now)) {
    contract_.SentEarly(next);
    TellBreach();
  }
  if (const auto reply = loader_.Feed(byte)) OnReply(*reply, now);
}

// Whether record `record`, whose first byte came off the line at `at`, was sent before the
// answer to the record before it was on the line: the answer is not written yet, or the byte
// had begun to arrive before the answer was written (a host that waits cannot be that quick).
bool Simulator::SentBeforeAnswer(int record, Clock::time_point at) const {
  if (lastAnswer_.record != record - 1 || !lastAnswer_.writtenAt) return true;
  return at < *lastAnswer_.writtenAt + pacer_.CharTime();
}

void Simulator::TellBreach() {
  if (breachTold_ || contract_.Breach().empty()) return;
  breachTold_ = true;
  Say("the host breaks the loader's contract: %s", contract_.Breach().c_str());
}

void Simulator::GoDeaf(int record, Clock::time_point at) {
  Say("record %d: the device stops reading the line (fault deaf-at)", record);
  deaf_ = true;
  nextBeat_ = at + DeafBeat;
  pacer_.ClearInput();
}

void Simulator::OnReply(const Reply& reply, Clock::time_point now) {
  if (reply.byte != Ack) {
    const std::string line =
        reply.record != 0 ? "record " + std::to_string(reply.record) + " refused: " + reply.reason
                          : "refused after record " + std::to_string(loader_.Counts().records) + ": " + reply.reason;
    for (const auto& text : refusals_.Refused(reply.record, reply.reason, line)) Say("%s", text.c_str());
  } else {
    Note("record %d (%s) accepted", reply.record, KindName(reply.kind));
  }

  const Faults& faults = ActiveFaults();
  int delayMs = 0;
  if (const auto delay = faults.delayAt.find(reply.record); reply.record != 0 && delay != faults.delayAt.end()) {
    delayMs += delay->second;
  }
  if (reply.kind == RecordKind::Erase) delayMs += faults.slowEraseMs;
  pacer_.Send(reply.byte, now + Ms(delayMs));
  if (reply.record != 0) {
    lastAnswer_ = Answer{reply.record, pacer_.QueuedCount(), std::nullopt};
    contract_.Received(reply);
    TellBreach();
  }
}

void Simulator::EndRun() {
  const bool cutOff = power_ == Power::Listening && loader_.InRecord();
  power_ = Power::Off;
  pacer_.Clear();
  if (!runOpen_) return;
  runOpen_ = false;
  deaf_ = false;
  for (const auto& text : refusals_.Flush()) Say("%s", text.c_str());
  if (cutOff) Say("record %d was cut off: the line closed in the middle of it", loader_.Counts().records + 1);
  lastRun_ = loader_.Counts();
  lastBreach_ = contract_.Breach();
  ++runsDone_;
  if (silentRun_) {
    Say("run %d: the device stayed silent", runsDone_);
  } else {
    Say("%s", Summary(runsDone_, *lastRun_).c_str());
  }
  silentRun_ = false;
  if (options_.timing) Say("run %d: %s", runsDone_, turnaround_.Summary().c_str());
  turnaround_.Reset();
  WriteDump();
  runEndedAt_ = Clock::now();
  // A station's line outlives its last device: the host may go on waiting on it.
  if (runsDone_ >= options_.runs) (options_.nextDeviceMs > 0 ? noMoreDevices_ : done_) = true;
}

void Simulator::WriteDump() {
  if (options_.dump.empty()) return;
  std::string error;
  if (!kup::sim::WriteDump(options_.dump, loader_.Memory().Bytes(), error)) {
    Say("cannot write the dump %s: %s", options_.dump.c_str(), error.c_str());
    failed_ = true;
  }
}

bool Simulator::NothingHeardSincePowerUp() const {
  return ignored_ == 0 && !pacer_.NextInputDue() && loader_.Counts().records == 0 && !loader_.InRecord();
}

void Simulator::StartPowerUp(Clock::time_point now) {
  // Records refused on purpose belong to the runs the faults apply to.
  loader_.ForgetRefusals();
  for (const int record : ActiveFaults().nakAt) loader_.RefuseRecord(record);
  if (noMoreDevices_) return;
  if (ActiveFaults().silent) {
    // It never powers up, yet the host's attempt is a run to end the session with.
    loader_.StartRun();
    contract_.StartRun();
    runOpen_ = true;
    silentRun_ = true;
    return;
  }
  power_ = Power::PoweringUp;
  powerAt_ = now + Ms(options_.powerDelayMs);
  // The next device of a station comes some time after the last one's run, however soon the
  // host is back: the one it just updated never powers up again.
  if (options_.nextDeviceMs > 0 && runsDone_ > 0)
    powerAt_ = std::max(powerAt_, runEndedAt_ + Ms(options_.nextDeviceMs));
  breaksSincePower_ = 0;
}

void Simulator::OnLine(const LineEvents& events, Clock::time_point now) {
  if (events.lineErrors != 0) Say("%d byte(s) received with a framing or parity error dropped", events.lineErrors);
  if (events.gone) {
    Say("%s", events.error.c_str());
    EndRun();
    done_ = true;
    return;
  }
  // A close before an open: both at once are a host that closed and came back.
  if (events.hostClosed) {
    Note("the host closed the port");
    // What it sent before it closed is on the wire and still arrives.
    while (const auto byte = pacer_.TakeInput(Clock::time_point::max())) OnByte(*byte, now);
    EndRun();
    if (done_) return;
  }
  if (events.hostOpened) {
    Note("the host opened the port");
    if (power_ == Power::Off && !runOpen_) StartPowerUp(now);
  }
  if (events.hostEmptiedInput && (power_ == Power::AwaitingId || power_ == Power::Listening) &&
      NothingHeardSincePowerUp()) {
    // The host emptied its queues after we had powered up (a host slow to set its port up):
    // what we sent is gone, and it waits for a power-up. A device is switched on when the
    // host is ready for it, so this one powers up again.
    Note("the host emptied its input after the power-up: power comes again");
    pacer_.Clear();
    power_ = Power::PoweringUp;
    powerAt_ = now + Ms(options_.powerDelayMs);
  }
  if (events.breaks != 0) {
    lastBreak_ = now;
    if (power_ == Power::Listening) {
      // A new run, its port closed and opened again where we could not see it.
      Note("break: the host starts a new run");
      EndRun();
      if (done_) return;
    }
    if (power_ == Power::Off && !runOpen_) {
      Note("break: power comes");
      StartPowerUp(now);
    }
    breaksSincePower_ += events.breaks;
  }
}

void Simulator::Step(Clock::time_point now) {
  if (deaf_ && nextBeat_ <= now) {
    pacer_.Send(Ack, now);
    nextBeat_ = now + DeafBeat;
  }
  // What is due, in the order it fell due: a byte that came before the identification byte
  // was sent finds the loader not yet listening, however late we look at it.
  while (!done_) {
    const auto input = pacer_.NextInputDue();
    const auto idAt = IdTime();
    const auto powerAt = power_ == Power::PoweringUp ? std::optional(powerAt_) : std::nullopt;
    if (powerAt && *powerAt <= now && (!input || *powerAt <= *input)) {
      PowerUp(*powerAt);
    } else if (idAt && *idAt <= now && (!input || *idAt <= *input)) {
      SendId(*idAt);
    } else if (input && *input <= now) {
      OnByte(*pacer_.TakeInput(now), *input);
    } else {
      break;
    }
  }
}

int Simulator::Serve(int stopFd) {
  std::vector<pollfd> fds;
  std::vector<std::uint8_t> input;
  while (!done_) {
    Clock::time_point now = Clock::now();
    Step(now);
    if (done_) break;

    bool outputBlocked = false;
    if (const auto due = pacer_.DueOutput(now); !due.empty()) {
      // Taken before the write: the host may well answer before we run again.
      const Clock::time_point writeAt = Clock::now();
      const std::uint64_t sentBefore = pacer_.SentCount();
      const std::size_t written = line_.Write(due);
      pacer_.Sent(written);
      if (lastAnswer_.position > sentBefore && lastAnswer_.position <= pacer_.SentCount()) {
        lastAnswer_.writtenAt = writeAt;
      }
      outputBlocked = written < due.size();
      if (written > 0 && runOpen_) turnaround_.Answered(writeAt);
    }

    fds.clear();
    fds.push_back({stopFd, POLLIN, 0});
    line_.Prepare(fds, pacer_.InputRoom() && !deaf_, outputBlocked);
    timespec timeout{};
    const auto deadline = Deadline(outputBlocked);
    if (deadline) {
      const auto wait = std::max<Clock::duration>(*deadline - Clock::now(), Clock::duration::zero());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
      timeout.tv_sec = time_t(ns / 1000000000);
      timeout.tv_nsec = long(ns % 1000000000);
    }
    if (ppoll(fds.data(), fds.size(), deadline ? &timeout : nullptr, nullptr) < 0 && errno != EINTR) {
      Say("poll: %s", platform::ErrnoText(errno).c_str());
      failed_ = true;
      EndRun();
      break;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      const bool known = read(stopFd, &info, sizeof info) == ssize_t(sizeof info);
      // sigdescr_np: strsignal's text, without strsignal's shared buffer.
      const char* text = known ? sigdescr_np(int(info.ssi_signo)) : nullptr;
      Say("stopped by %s", text != nullptr ? text : "a signal");
      EndRun();
      break;
    }

    input.clear();
    LineEvents events;
    now = Clock::now();
    line_.Service(fds, input, events, now);
    if (deaf_) input.clear();
    if (!input.empty()) turnaround_.Received(now);
    for (std::uint8_t byte : input) {
      if (pacer_.QueuedInput() >= OverrunLimit) {
        ++overruns_;
        continue;
      }
      pacer_.Received(byte, now);
    }
    OnLine(events, now);
  }
  return Finish();
}

int Simulator::Finish() {
  if (overruns_ != 0) Say("%d byte(s) lost: received faster than the line's pace allows", overruns_);
  const auto reasons = Judge(lastRun_ ? &*lastRun_ : nullptr, loader_.Memory(), image_, lastBreach_);
  if (reasons.empty()) {
    Say("verdict: good");
  } else {
    std::string text;
    for (const auto& reason : reasons) text += (text.empty() ? "" : "; ") + reason;
    Say("verdict: bad: %s", text.c_str());
  }
  if (failed_) return 2;
  return reasons.empty() ? 0 : 1;
}

}  // namespace kup::sim
