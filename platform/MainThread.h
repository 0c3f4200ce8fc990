#pragma once
// The part of the window platform that serial/ and update/ need: pending messages,
// calls run on the main thread, the modal error dialog and the default display of
// exceptions. Whoever owns the main thread installs one object at start-up: the Qt
// application in ui/, the console loop of the command-line tools, a scripted fake in tests.
#include <chrono>
#include <exception>
#include <functional>
#include <string>

namespace kup::platform {

class MainThreadServices {
 public:
  virtual ~MainThreadServices() = default;

  // Handles every pending message (synchronised calls, timer ticks, input) and
  // returns as soon as none is left, without waiting.
  virtual void ProcessMessages() = 0;

  // Blocks the main thread until something may be pending (a message, a call, a tick)
  // or the bound passes. Never dispatches anything itself.
  virtual void WaitForMessages(std::chrono::milliseconds bound) = 0;

  // Callable from any thread: queues call to run on the main thread the next time it
  // takes messages, and wakes a WaitForMessages in progress. Returns at once.
  virtual void Post(std::function<void()> call) = 0;

  // The modal error dialog: the text, the title "Fehler", one OK button. Main thread only.
  virtual void ShowErrorDialog(const std::string& text) = 0;

  // The default display of an exception that left a handler. Main thread only.
  virtual void ShowException(const std::exception& e) = 0;
};

// The installed services; until something is installed, a console stand-in.
MainThreadServices& MainThread();

// Runs call on the main thread through Post and blocks until it has run; an exception
// from call is raised again in the caller. On the main thread it runs call directly.
void Synchronize(const std::function<void()>& call);

// True on the thread that installed the services (or, before that, that first asked).
bool IsMainThread();

// Installs services (nullptr restores the console stand-in) and returns the previous ones.
MainThreadServices* InstallMainThread(MainThreadServices* services);

}  // namespace kup::platform
