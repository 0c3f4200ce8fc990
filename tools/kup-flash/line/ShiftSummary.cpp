#include "ShiftSummary.h"

#include <cmath>
#include <cstdio>

#include "JsonLine.h"
#include "record/LineKinds.h"
#include "single/Report.h"

namespace kup::flash {

namespace {

using json = nlohmann::ordered_json;

std::string Fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// "1:02:03": hours, minutes and seconds of the shift.
std::string Duration(double seconds) {
  const long long whole = std::llround(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

json RoundedOrNull(double value, double scale) {
  if (value < 0) return nullptr;
  return std::round(value * scale) / scale;
}

}  // namespace

ShiftSummary SummarizeShift(const std::vector<PortOutcome>& runs, const std::vector<std::string>& ports,
                            std::chrono::system_clock::time_point start, std::chrono::system_clock::time_point end,
                            double seconds) {
  ShiftSummary summary;
  summary.start = start;
  summary.end = end;
  summary.seconds = seconds;
  summary.ports = ports;
  for (const PortOutcome& run : runs) {
    ++summary.devices;
    if (run.exitCode == Updated || run.exitCode == ReportFailed) {
      ++summary.good;
      continue;
    }
    ++summary.failed;
    ++summary.failures[run.reason];
  }
  return summary;
}

double Yield(const ShiftSummary& summary) {
  return summary.devices > 0 ? static_cast<double>(summary.good) / summary.devices : -1;
}

double DevicesPerHour(const ShiftSummary& summary) {
  return summary.seconds > 0 ? summary.devices * 3600.0 / summary.seconds : -1;
}

std::string ShiftSummaryText(const ShiftSummary& summary) {
  std::string text = "shift: " + std::to_string(summary.devices) + (summary.devices == 1 ? " device" : " devices") +
                     " in " + Duration(summary.seconds) + ", " + std::to_string(summary.good) + " good, " +
                     std::to_string(summary.failed) + " failed";
  if (Yield(summary) >= 0) text += ", yield " + Fixed(Yield(summary) * 100) + " %";
  if (DevicesPerHour(summary) >= 0) text += ", " + Fixed(DevicesPerHour(summary)) + " devices per hour";
  text += "\n";
  if (!summary.failures.empty()) {
    text += "failures:";
    for (const auto& [reason, count] : summary.failures) {
      text += " " + ReasonName(reason).value_or("none") + " " + std::to_string(count);
    }
    text += "\n";
  }
  if (summary.linesNotWritten > 0)
    text += "report lines not written: " + std::to_string(summary.linesNotWritten) + "\n";
  return text;
}

std::string ShiftSummaryLine(const ShiftSummary& summary, const std::string& station) {
  json failures = json::object();
  for (const auto& [reason, count] : summary.failures) {
    if (const auto name = ReasonName(reason)) failures[*name] = count;
  }
  const std::string name = StationName(station);
  const json line = {
      {"schema", SummaryLineSchema},
      {"program", ProgramJson()},
      {"station", name.empty() ? json(nullptr) : json(name)},
      {"start", UtcTimestamp(summary.start)},
      {"end", UtcTimestamp(summary.end)},
      {"seconds", std::round(summary.seconds * 1000) / 1000},
      {"ports", summary.ports},
      {"devices", summary.devices},
      {"good", summary.good},
      {"failed", summary.failed},
      {"yield", RoundedOrNull(Yield(summary), 10000)},
      {"devicesPerHour", RoundedOrNull(DevicesPerHour(summary), 10)},
      {"failuresByReason", failures},
      {"linesNotWritten", summary.linesNotWritten},
  };
  return JsonLine(line) + "\n";
}

}  // namespace kup::flash
