#pragma once
// Main-thread services for tests: posted calls wait until the test processes messages,
// error dialogs and exceptions are recorded instead of shown.
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/ConsoleMainThread.h"

namespace kup::test {

class FakeMainThread : public platform::ConsoleMainThread {
 public:
  FakeMainThread() { previous_ = platform::InstallMainThread(this); }
  ~FakeMainThread() override { platform::InstallMainThread(previous_); }

  void Post(std::function<void()> call) override {
    ++posted;
    ConsoleMainThread::Post(std::move(call));
  }
  void ShowErrorDialog(const std::string& text) override { dialogs.push_back(text); }
  void ShowException(const std::exception& e) override { exceptions.push_back(e.what()); }

  // Calls handed to the main thread so far, from any thread; served or not.
  std::atomic<int> posted{0};
  // Serves messages until pred holds or a generous bound passes; false on the bound.
  template <class Pred>
  bool ProcessUntil(Pred pred, std::chrono::milliseconds step = std::chrono::milliseconds(2)) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      ProcessMessages();
      WaitForMessages(step);
    }
    return true;
  }

  std::vector<std::string> dialogs;
  std::vector<std::string> exceptions;

 private:
  platform::MainThreadServices* previous_;
};

}  // namespace kup::test
