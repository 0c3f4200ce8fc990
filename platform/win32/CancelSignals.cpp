#include <csignal>
#include <initializer_list>

#include "platform/CancelSignals.h"

namespace kup::platform {

// The C runtime turns Ctrl-C and Ctrl-Break into signals; a closed pipe is no signal here.
void InstallCancelSignals(void (*onCancel)(int)) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGBREAK}) std::signal(signalNumber, onCancel);
}

// The C runtime calls a handler on a thread of its own: there is nothing to keep from others.
struct CancelSignalsKeptFromNewThreads::Saved {};
CancelSignalsKeptFromNewThreads::CancelSignalsKeptFromNewThreads() = default;
CancelSignalsKeptFromNewThreads::~CancelSignalsKeptFromNewThreads() = default;

}  // namespace kup::platform
