#include <pthread.h>
#include <signal.h>

#include <initializer_list>

#include "platform/CancelSignals.h"

namespace kup::platform {

void InstallCancelSignals(void (*onCancel)(int)) {
  struct sigaction cancel = {};
  cancel.sa_handler = onCancel;
  // Calls under way go on as before (std::signal's way here): the work sees the cancel at
  // its next look, not as an error of whatever call the signal happened to interrupt.
  cancel.sa_flags = SA_RESTART;
  sigemptyset(&cancel.sa_mask);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &cancel, nullptr);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // A file at the size limit (ulimit -f) fails the write with EFBIG instead of ending us
  // mid-update.
  sigaction(SIGXFSZ, &ignore, nullptr);
}

struct CancelSignalsKeptFromNewThreads::Saved {
  sigset_t mask;
};

CancelSignalsKeptFromNewThreads::CancelSignalsKeptFromNewThreads() : saved_(std::make_unique<Saved>()) {
  sigset_t cancel;
  sigemptyset(&cancel);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&cancel, signalNumber);
  // A thread starts with its creator's mask; ours comes back before any signal is lost: one that
  // arrives meanwhile waits, pending, until then.
  pthread_sigmask(SIG_BLOCK, &cancel, &saved_->mask);
}

CancelSignalsKeptFromNewThreads::~CancelSignalsKeptFromNewThreads() {
  pthread_sigmask(SIG_SETMASK, &saved_->mask, nullptr);
}

}  // namespace kup::platform
