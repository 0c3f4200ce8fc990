#pragma once
// The main-thread services of a console program: a queue of posted calls served whenever
// the program processes messages, the error dialog and exceptions written to standard error.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/MainThread.h"

namespace kup::platform {

class ConsoleMainThread : public MainThreadServices {
 public:
  void ProcessMessages() override;
  void WaitForMessages(std::chrono::milliseconds bound) override;
  void Post(std::function<void()> call) override;
  void ShowErrorDialog(const std::string& text) override;
  void ShowException(const std::exception& e) override;

  // Wakes a WaitForMessages in progress, e.g. from a signal-safe watcher thread.
  void Wake();

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> calls_;
  bool woken_ = false;
};

}  // namespace kup::platform
