/*
 * Keeps posted calls in a queue that other threads may fill and ProcessMessages empties; one mutex
 * guards the queue and the wake flag. WaitForMessages sleeps until a call is queued, Wake has been
 * called or the bound passes, and leaves the calls for ProcessMessages to run. Failures go to
 * standard error, flushed at once.
 */
#include "platform/ConsoleMainThread.h"

#include <cstdio>
#include <optional>

#include "platform/FailureText.h"

namespace kup::platform {

void ConsoleMainThread::ProcessMessages() {
  // Only what is pending now: a call that posts again runs at the next processing.
  std::deque<std::function<void()>> pending;
  {
    std::lock_guard<std::mutex> guard(lock_);
    pending.swap(calls_);
    woken_ = false;
  }
  // Run after the lock is released, so that a call may itself post or wake without deadlock.
  for (auto& call : pending) call();
}

void ConsoleMainThread::WaitForMessages(std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> guard(lock_);
  wake_.wait_for(guard, bound, [this] { return woken_ || !calls_.empty(); });
  woken_ = false;
}

void ConsoleMainThread::Post(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(std::move(call));
  }
  wake_.notify_all();
}

void ConsoleMainThread::Wake() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    woken_ = true;
  }
  wake_.notify_all();
}

void ConsoleMainThread::ShowErrorDialog(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", ErrorTitle, text.c_str());
  std::fflush(stderr);
}

void ConsoleMainThread::ShowException(const std::exception& e) {
  const std::optional<std::string> text = FailureText(e);
  if (!text) return;
  std::fprintf(stderr, "%s\n", text->c_str());
  std::fflush(stderr);
}

}  // namespace kup::platform
