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
}

}  // namespace kup::platform
