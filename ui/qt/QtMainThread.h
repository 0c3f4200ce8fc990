#pragma once
// The main-thread services on Qt: pending messages are Qt's pending events, a posted call
// is a queued call on the application object, the error dialog is a message box.
#include "platform/MainThread.h"

namespace kup::ui {

class QtMainThread : public platform::MainThreadServices {
 public:
  void ProcessMessages() override;
  void WaitForMessages(std::chrono::milliseconds bound) override;
  void Post(std::function<void()> call) override;
  void ShowErrorDialog(const std::string& text) override;
  void ShowException(const std::exception& e) override;
};

}  // namespace kup::ui
