#include "serial/TEventThread.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/CancelSignals.h"
#include "platform/MainThread.h"
#include "serial/MessageFramer.h"
#include "serial/TSerial.h"

namespace kup::serial {

using namespace platform;

namespace {
constexpr auto IdlePause = std::chrono::milliseconds(100);
}  // namespace

struct TEventThread::PendingCall {
  enum State { Waiting, Running, Done, Abandoned };
  explicit PendingCall(std::function<void()> c) : call(std::move(c)) {}
  std::function<void()> call;
  std::mutex lock;
  std::condition_variable finished;
  State state = Waiting;
  std::exception_ptr error;
};

TEventThread::TEventThread(TSerial& serial) : FSerial(serial) {}

TEventThread::~TEventThread() {
  Terminate();
  if (FThread.joinable()) FThread.join();
}

void TEventThread::Resume() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (FTerminated) return;
    if (FStarted) {
      // A later open: cut the idle pause short so the thread waits on the new port at once.
      FResumed = true;
    } else {
      FStarted = true;
      // It may wait on a silent line without end: the program's cancel is not its business.
      const platform::CancelSignalsKeptFromNewThreads mainThreadOnly;
      FThread = std::thread([this] { Execute(); });
      return;
    }
  }
  FWake.notify_all();
}

bool TEventThread::Started() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FStarted;
}

void TEventThread::PortClosing() {
  // Told under the lock: the thread tests the open flag and begins its pause under it, so
  // that it sees either the cleared flag or this call.
  std::lock_guard<std::mutex> guard(FLock);
  FWake.notify_all();
}

void TEventThread::Terminate() {
  std::shared_ptr<PendingCall> pending;
  {
    std::lock_guard<std::mutex> guard(FLock);
    FTerminated = true;
    pending = FPending;
  }
  FWake.notify_all();
  if (pending) {
    std::lock_guard<std::mutex> guard(pending->lock);
    if (pending->state == PendingCall::Waiting) {
      pending->state = PendingCall::Abandoned;
      pending->finished.notify_all();
    }
  }
}

void TEventThread::Run(const std::shared_ptr<PendingCall>& pending) {
  {
    std::lock_guard<std::mutex> guard(pending->lock);
    if (pending->state != PendingCall::Waiting) return;
    pending->state = PendingCall::Running;
  }
  std::exception_ptr error;
  try {
    pending->call();
  } catch (...) {
    error = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> guard(pending->lock);
    pending->error = error;
    pending->state = PendingCall::Done;
  }
  // Told once the lock is free: woken under it, the thread would only block on it again,
  // a round of switches on every event. The record lives on in the caller's copy.
  pending->finished.notify_all();
}

void TEventThread::Call(std::function<void()> call) {
  auto pending = std::make_shared<PendingCall>(std::move(call));
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (FTerminated) return;
    FPending = pending;
  }
  FLeft.notify_all();
  // The posted call holds the record, not this object: it may run after the thread ended.
  MainThread().Post([pending] { Run(pending); });
  std::unique_lock<std::mutex> guard(pending->lock);
  pending->finished.wait(
      guard, [&] { return pending->state == PendingCall::Done || pending->state == PendingCall::Abandoned; });
  const std::exception_ptr error = pending->error;
  guard.unlock();
  {
    std::lock_guard<std::mutex> self(FLock);
    if (FPending == pending) FPending.reset();
  }
  if (error) std::rethrow_exception(error);
}

void TEventThread::ServePendingCall() {
  std::shared_ptr<PendingCall> pending;
  {
    std::lock_guard<std::mutex> guard(FLock);
    pending = FPending;
  }
  if (pending) Run(pending);
}

bool TEventThread::AwaitLeave(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::shared_ptr<PendingCall> served;
  for (;;) {
    std::shared_ptr<PendingCall> call;
    {
      std::unique_lock<std::mutex> guard(FLock);
      // A call that is running already (a close inside a handler) counts as served.
      // FInWait is read once: the thread sets it without the lock as its next pass begins,
      // and a second look could find it set with no call posted to serve.
      bool left = false;
      const bool woken = FLeft.wait_until(guard, deadline, [&] {
        left = !FSerial.FInWait;
        return left || (FPending && FPending != served);
      });
      if (left) return true;
      if (!woken) return false;
      call = FPending;
    }
    served = call;
    Run(call);
  }
}

void TEventThread::Execute() {
  try {
    for (;;) {
      {
        std::lock_guard<std::mutex> guard(FLock);
        if (FTerminated) break;
      }
      Pass();
    }
  } catch (const std::exception& e) {
    // An exception from a handler ends the process, as one left unhandled in a thread would.
    std::fprintf(stderr, "%s.\n", e.what());
    std::fflush(stderr);
    std::_Exit(1);
  } catch (...) {
    std::fputs("Unknown exception in the event thread.\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  FSerial.FInWait = false;
  std::lock_guard<std::mutex> guard(FLock);
  FLeft.notify_all();
}

void TEventThread::Pass() {
  // FInWait first, then the open flag: the close clears the flag first and then reads
  // FInWait, so one of the two sides always sees the other.
  FSerial.FInWait = true;
  if (!FSerial.FActive || !FSerial.FEventsArmed) {
    FSerial.FInWait = false;
    std::unique_lock<std::mutex> guard(FLock);
    FLeft.notify_all();  // under the lock, so that a close checking the flag cannot miss it
    FWake.wait_for(guard, IdlePause, [this] { return FTerminated || FResumed; });
    FResumed = false;
    return;
  }
  const std::uint32_t generation = FSerial.FGeneration;
  const Handle handle = FSerial.FHandle;
  std::uint32_t mask = 0;
  if (!FSerial.FComm.WaitCommEvent(handle, mask)) {
    const std::uint32_t code = FSerial.FComm.GetLastError();
    // A wait that failed because its port was closed is no failure of the port open now.
    if (!FSerial.FActive || FSerial.FGeneration != generation) return;
    if (FLastFailure.generation == generation && FLastFailure.code == code) {
      // The same failure again on the same open (a line without modem signals says "not
      // supported" to every wait): reported once, and no spinning on it. A close ends the
      // pause: the close waits for this thread to leave.
      std::unique_lock<std::mutex> guard(FLock);
      FWake.wait_for(guard, IdlePause,
                     [&] { return FTerminated || !FSerial.FActive || FSerial.FGeneration != generation; });
      return;
    }
    FLastFailure = {generation, code};
    Call([this, code] { FSerial.ReportError(code); });
    return;
  }
  FLastFailure = {};
  RaiseEvents(mask, generation);
}

bool TEventThread::ReadModemStatus(std::uint32_t& status, std::uint32_t generation) {
  status = 0;
  std::lock_guard<std::mutex> guard(FSerial.FHandleLock);
  // The handle of this pass may have been closed meanwhile: then it is not touched.
  if (!FSerial.FActive || FSerial.FGeneration != generation) return false;
  return FSerial.FComm.GetCommModemStatus(FSerial.FHandle, status);
}

void TEventThread::RaiseEvents(std::uint32_t mask, std::uint32_t generation) {
  TSerial& s = FSerial;
  struct Signal {
    std::uint32_t event;
    std::uint32_t line;
    eModemInSignal signal;
    bool TSerial::*state;
  };
  static constexpr Signal Signals[] = {
      {EV_CTS, MS_CTS_ON, msCTS, &TSerial::FCTSState},
      {EV_DSR, MS_DSR_ON, msDSR, &TSerial::FDSRState},
      {EV_RLSD, MS_RLSD_ON, msRLSD, &TSerial::FRLSDState},
  };
  for (const Signal& signal : Signals) {
    if (!(mask & signal.event)) continue;
    std::uint32_t status = 0;
    // A failed read carries the line as inactive.
    ReadModemStatus(status, generation);
    const bool state = (status & signal.line) != 0;
    s.*signal.state = state;
    const eModemInSignal which = signal.signal;
    Call([&s, which, state] {
      if (auto handler = s.OnSignalChange.Get()) handler(&s, which, state);
    });
  }
  struct Notify {
    std::uint32_t event;
    EventProperty<TNotifyEvent> TSerial::*handler;
  };
  static constexpr Notify Notifies[] = {
      {EV_TXEMPTY, &TSerial::OnTxEmpty},
      {EV_BREAK, &TSerial::OnBreak},
      {EV_RING, &TSerial::OnRing},
  };
  for (const Notify& notify : Notifies) {
    if (!(mask & notify.event)) continue;
    auto member = notify.handler;
    Call([&s, member] {
      if (auto handler = (s.*member).Get()) handler(&s);
    });
  }
  if (mask & EV_RXCHAR) {
    if (s.FRxEventMode == rxNormal) {
      Call([&s] {
        if (auto handler = s.OnRxData.Get()) handler(&s);
      });
    } else if (s.OnMessage.Assigned()) {
      DrainMessages(generation);
    }
  }
}

void TEventThread::DrainMessages(std::uint32_t generation) {
  for (;;) {
    std::uint8_t byte = 0;
    std::uint32_t failure = 0;
    int count = 0;
    {
      std::lock_guard<std::mutex> guard(FSerial.FHandleLock);
      if (!FSerial.FActive || FSerial.FGeneration != generation) return;
      count = FSerial.Read(FSerial.FHandle, byte, failure);
    }
    if (failure != 0) {
      Call([this, failure] { FSerial.ReportError(failure); });
      return;
    }
    if (count != 1) return;
    Frame(byte);
  }
}

void TEventThread::Frame(std::uint8_t byte) {
  TSerial& s = FSerial;
  MessageFramer framer(s.FMessageState, s.FAppendRemaining, s.FRxMessage);
  // The characters are read afresh for every byte: a change takes effect at the next one.
  const MessageFramer::Chars chars{s.FMessageStartChar, s.FMessageEndChar, s.FMessageAppendCount};
  if (framer.Feed(byte, chars)) Deliver();
}

void TEventThread::Deliver() {
  TSerial& s = FSerial;
  std::string text = s.FRxMessage;  // the handler gets the text by value
  Call([&s, text] {
    if (auto handler = s.OnMessage.Get()) handler(&s, text);
  });
}

}  // namespace kup::serial
