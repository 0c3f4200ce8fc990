#pragma once
// What came of a port's update, in both rooms: kup-flash's exit statuses, a port's outcome
// (what the table at the end of a gang or a station and a line of the report say), and the
// names of the results.
#include <chrono>
#include <cstdint>
#include <string>

#include "record/Reason.h"

namespace kup::flash {

enum ExitCode {
  Updated = 0,  // a port's update: the device took the image
  DeviceFailed = 1,
  Usage = 2,
  PortFailed = 3,
  DamagedData = 4,
  ReportFailed = 5,  // updated, but --report could not be written
  Cancelled = 130
};

// 0 for a command done that updates nothing (--help, --version, --list-ports, --map-port), and
// for a station's port that ended with no run cut short.
constexpr int Done = 0;

// "updated", "device failed", "port not opened", "damaged data", "report not written",
// "cancelled" or "usage".
const char* ResultName(int exitCode);

struct PortOutcome {
  std::string port;    // as given: COM2, /dev/ttyUSB0; "simulated" for --simulate
  std::string device;  // the device path used, where one was
  int exitCode = DeviceFailed;
  std::string result;             // where the status alone does not say it: "not started", ...
  std::string message;            // what was shown on failure; empty on success
  Reason reason = Reason::None;   // why it failed, for a machine to count
  std::string systemError;        // the system's text of the call that failed; empty: none did
  std::uint16_t chipsErased = 0;  // the erases the device acknowledged
  int recordsAcknowledged = 0;
  std::chrono::system_clock::time_point start{};
  double seconds = 0;
  int run = 0;  // a station's count of runs on the port, given by the station's parent; 0: none
};

// The outcome's own result where it has one, else its status's name.
std::string ResultOf(const PortOutcome& outcome);

// The outcome of a port whose update never began, as of now.
PortOutcome UnstartedOutcome(const std::string& port, int exitCode, const std::string& message,
                             Reason reason = Reason::None);

}  // namespace kup::flash
