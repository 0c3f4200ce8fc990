#pragma once
// The main-thread services on Win32 and the message loop. Pending messages and the loop
// both pass every message through the dialog's keys and the dialog manager; calls posted
// from other threads go to a message-only window, so that a message box's own loop serves
// them too (a thread message would be lost there).
#include "ui/win32/WindowsApi.h"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/MainThread.h"
#include "ui/form/HeldQuit.h"

namespace kup::ui::win32 {

class TKUpForm;

class Win32MainThread : public platform::MainThreadServices {
 public:
  explicit Win32MainThread(HINSTANCE instance);
  ~Win32MainThread() override;
  Win32MainThread(const Win32MainThread&) = delete;
  Win32MainThread& operator=(const Win32MainThread&) = delete;

  // The dialog whose keys and dialog manager see the messages, and which owns the boxes.
  void Attach(TKUpForm* form) { FForm = form; }

  // The message loop: takes and dispatches messages until it meets the quit request.
  void Run();

  void ProcessMessages() override;
  void WaitForMessages(std::chrono::milliseconds bound) override;
  void Post(std::function<void()> call) override;
  void ShowErrorDialog(const std::string& text) override;
  void ShowException(const std::exception& e) override;

 private:
  static LRESULT CALLBACK CallWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Dispatch(MSG& msg);
  void RunCalls();

  HINSTANCE FInstance;
  HWND FCallWindow = nullptr;
  TKUpForm* FForm = nullptr;
  std::mutex FLock;
  std::deque<std::function<void()>> FCalls;
  // A quit request that ProcessMessages met inside a handler: posted again once control is
  // back in the message loop.
  form::HeldQuit FHeldQuit;
};

}  // namespace kup::ui::win32
