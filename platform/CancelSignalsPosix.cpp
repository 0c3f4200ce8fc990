/*
 * Sets process-wide signal dispositions: one handler shared by the three cancel signals, and
 * SIG_IGN for SIGPIPE, so that writing to a broken pipe fails with EPIPE.
 */
#include <signal.h>

#include <initializer_list>

#include "platform/CancelSignals.h"

namespace kup::platform {

void InstallCancelSignals(void (*onCancel)(int)) {
  struct sigaction cancel = {};
  cancel.sa_handler = onCancel;
  sigemptyset(&cancel.sa_mask);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &cancel, nullptr);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace kup::platform
