#pragma once
// Main-thread services for tests: posted calls wait until the test processes messages,
// error dialogs and exceptions are recorded instead of shown.
#include <atomic>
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
  std::vector<std::string> dialogs;
  std::vector<std::string> exceptions;

 private:
  platform::MainThreadServices* previous_;
};

}  // namespace kup::test
