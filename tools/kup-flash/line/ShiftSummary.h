#pragma once
// The end of a station's shift in figures: its devices, how many were updated and how many
// failed, the yield, the devices per hour and the failures by reason. Shown after the table
// and written as one line of its own in the report.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "Outcome.h"
#include "record/Reason.h"

namespace kup::flash {

struct ShiftSummary {
  std::chrono::system_clock::time_point start{};
  std::chrono::system_clock::time_point end{};
  double seconds = 0;
  std::vector<std::string> ports;
  int devices = 0;  // runs that met a device
  int good = 0;     // updated, also where the line could not be written
  int failed = 0;
  std::map<Reason, int> failures;  // the failed, by reason; a reason with none is absent
  std::size_t linesNotWritten = 0;
};

// The figures of runs (a station's every run) over a shift of seconds.
ShiftSummary SummarizeShift(const std::vector<PortOutcome>& runs, const std::vector<std::string>& ports,
                            std::chrono::system_clock::time_point start, std::chrono::system_clock::time_point end,
                            double seconds);

// good / devices from 0 to 1; negative with no device.
double Yield(const ShiftSummary& summary);
// devices per hour; negative for a shift that lasted no time.
double DevicesPerHour(const ShiftSummary& summary);

// Lines for the operator, after the table:
// "shift: 12 devices in 0:03:10, 11 good, 1 failed, yield 91.7 %, 227.4 devices per hour"
// "failures: no-answer 1"
std::string ShiftSummaryText(const ShiftSummary& summary);

// The report's line of it (schema kup-flash/summary/1), its end included.
std::string ShiftSummaryLine(const ShiftSummary& summary, const std::string& station);

}  // namespace kup::flash
