/*
 * Holds the process's installed main-thread services and the id of its main thread, and runs calls
 * there for other threads. InstallMainThread sets both, the id under a mutex and the pointer
 * atomically, and makes the installing thread the main one. Synchronize posts a wrapped call to
 * those services and sleeps until it has run, so the main thread has to go on processing messages
 * meanwhile.
 */
#include "platform/MainThread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/ConsoleMainThread.h"

namespace kup::platform {

namespace {

ConsoleMainThread& ConsoleStandIn() {
  static ConsoleMainThread standIn;
  return standIn;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the process's one, atomic
std::atomic<MainThreadServices*> installed{nullptr};

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): guards mainId
std::mutex mainIdLock;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the process's main thread, under mainIdLock
std::thread::id mainId;

std::thread::id MainId() {
  std::lock_guard<std::mutex> guard(mainIdLock);
  // A default-constructed id stands for no thread, so it marks the main thread as not yet known.
  if (mainId == std::thread::id()) mainId = std::this_thread::get_id();
  return mainId;
}

}  // namespace

MainThreadServices& MainThread() {
  MainThreadServices* services = installed.load();
  return services ? *services : ConsoleStandIn();
}

MainThreadServices* InstallMainThread(MainThreadServices* services) {
  {
    std::lock_guard<std::mutex> guard(mainIdLock);
    mainId = std::this_thread::get_id();
  }
  return installed.exchange(services);
}

bool IsMainThread() { return std::this_thread::get_id() == MainId(); }

void Synchronize(const std::function<void()>& call) {
  if (IsMainThread()) {
    call();
    return;
  }
  struct Outcome {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr error;
  };
  // Shared, because the caller may wake and return while the main thread is still releasing this
  // mutex. The call itself is only borrowed: the caller stays blocked until it has run.
  auto outcome = std::make_shared<Outcome>();
  MainThread().Post([outcome, &call] {
    std::exception_ptr error;
    try {
      call();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> guard(outcome->lock);
    outcome->error = error;
    outcome->finished = true;
    outcome->done.notify_all();
  });
  std::unique_lock<std::mutex> guard(outcome->lock);
  outcome->done.wait(guard, [&] { return outcome->finished; });
  if (outcome->error) std::rethrow_exception(outcome->error);
}

}  // namespace kup::platform
