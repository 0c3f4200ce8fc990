#pragma once
// The component's event thread: while the port is open it waits for line events and
// raises the component's events as calls run on the main thread; while it is closed it
// looks at the open flag every 100 ms and answers the close handshake.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kup::serial {

class TSerial;

class TEventThread {
 public:
  explicit TEventThread(TSerial& serial);  // created suspended
  ~TEventThread();                         // waits for a thread that ran
  TEventThread(const TEventThread&) = delete;
  TEventThread& operator=(const TEventThread&) = delete;

  // Starts the thread the first time; later calls only end its idle pause early.
  void Resume();
  // Asks the loop to end: wakes its idle sleep and gives up a call the main thread has
  // not started yet, so that the component can wait for the thread.
  void Terminate();
  bool Started() const;
  // Main thread, closing, once the open flag is cleared: ends a pause the thread takes on
  // the open port, so that it finds the port closed at once.
  void PortClosing();

  // Runs call on the main thread and blocks until it has run; an exception from it is
  // raised again here. The call is served by the main thread's message processing, or
  // by ServePendingCall.
  void Call(std::function<void()> call);
  // Main thread: runs the call the thread is blocked on, if the main thread has not yet.
  void ServePendingCall();
  // Main thread, closing: serves the thread's calls as they come and waits at most bound
  // for the thread to find the port closed (FInWait false). True when it has.
  bool AwaitLeave(std::chrono::milliseconds bound);

 private:
  struct PendingCall;

  void Execute();
  void Pass();
  void RaiseEvents(std::uint32_t mask, std::uint32_t generation);
  bool ReadModemStatus(std::uint32_t& status, std::uint32_t generation);
  void DrainMessages(std::uint32_t generation);
  void Frame(std::uint8_t byte);
  void Deliver();
  static void Run(const std::shared_ptr<PendingCall>& pending);

  TSerial& FSerial;
  std::thread FThread;
  mutable std::mutex FLock;
  std::condition_variable FWake;
  // Told when the thread clears FInWait and when it posts a call: what a close waits for.
  std::condition_variable FLeft;
  bool FStarted = false;
  bool FTerminated = false;
  bool FResumed = false;  // an open asked the idle thread to look again
  std::shared_ptr<PendingCall> FPending;
  // The failure of the latest wait, if it failed: which open, which code. Thread only.
  struct {
    std::uint32_t generation = 0;
    std::uint32_t code = 0;
  } FLastFailure;
};

}  // namespace kup::serial
