#include "platform/posix/ModemWatch.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>

namespace kup::platform::posix {
namespace {

constexpr int WatchedLines = TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG;

// A real-time signal nobody in this program uses; its handler does nothing, and without
// SA_RESTART its only effect is that the blocked ioctl returns EINTR.
int WakeSignal() { return SIGRTMIN + 4; }

extern "C" void IgnoreWake(int) {}

bool InstallWakeHandler() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    struct sigaction current {};
    if (sigaction(WakeSignal(), nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
      return;  // someone else's signal: leave it alone and sample instead
    }
    struct sigaction action {};
    action.sa_handler = IgnoreWake;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    installed = sigaction(WakeSignal(), &action, nullptr) == 0;
  });
  return installed;
}

}  // namespace

bool ModemWatch::Start(TtyCalls& calls, int fd, std::function<void()> wake) {
  if (thread_.joinable() || !InstallWakeHandler()) {
    return false;
  }
  stop_ = false;
  done_ = false;
  working_ = true;
  // The thread takes no signal but its own: SIGINT, SIGHUP and the like stay with the
  // threads that handle them. It is made with everything blocked so that nothing comes
  // in before it has set its mask.
  sigset_t all;
  sigfillset(&all);
  sigset_t previous;
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    thread_ = std::thread(&ModemWatch::Run, this, std::ref(calls), fd, std::move(wake));
  } catch (const std::system_error&) {
    working_ = false;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return working_;
}

void ModemWatch::Run(TtyCalls& calls, int fd, const std::function<void()>& wake) {
  sigset_t onlyWake;
  sigfillset(&onlyWake);
  sigdelset(&onlyWake, WakeSignal());
  pthread_sigmask(SIG_SETMASK, &onlyWake, nullptr);
  while (!stop_) {
    const int code = calls.WaitModemChange(fd, WatchedLines);
    if (code == EINTR) {
      continue;
    }
    if (code != 0) {
      // The driver has no TIOCMIWAIT, or the line is gone: the waiter samples, and finds out.
      working_ = false;
      wake();
      break;
    }
    wake();
  }
  done_ = true;
}

void ModemWatch::Stop() {
  if (!thread_.joinable()) {
    return;
  }
  stop_ = true;
  // A signal that comes between the thread's look at stop_ and its ioctl is lost: send it
  // again until the thread has gone.
  while (!done_) {
    pthread_kill(thread_.native_handle(), WakeSignal());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  thread_.join();
  working_ = false;
}

}  // namespace kup::platform::posix
