/*
 * Turns exit statuses into the short words shown for a result, lets an outcome's own result text
 * go before them, and builds the outcome of an update that never began.
 */
#include "Outcome.h"

namespace kup::flash {

const char* ResultName(int exitCode) {
  switch (exitCode) {
    case Updated:
      return "updated";
    case DeviceFailed:
      return "device failed";
    case Usage:
      return "usage";
    case PortFailed:
      return "port not opened";
    case DamagedData:
      return "damaged data";
    case ReportFailed:
      return "report not written";
    case Cancelled:
      return "cancelled";
  }
  // A status outside the enum, say 7, still gets a word and not a null pointer.
  return "failed";
}

std::string ResultOf(const PortOutcome& outcome) {
  return outcome.result.empty() ? ResultName(outcome.exitCode) : outcome.result;
}

PortOutcome UnstartedOutcome(const std::string& port, int exitCode, const std::string& message, Reason reason) {
  PortOutcome outcome;
  outcome.port = port;
  outcome.exitCode = exitCode;
  outcome.message = message;
  outcome.reason = reason;
  outcome.start = std::chrono::system_clock::now();
  return outcome;
}

}  // namespace kup::flash
