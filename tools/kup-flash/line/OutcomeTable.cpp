#include "OutcomeTable.h"

#include <algorithm>
#include <cstdio>

#include "EscapeControls.h"
#include "TextWidth.h"

namespace kup::flash {

std::string OutcomeTable(const std::vector<PortOutcome>& outcomes) {
  // A station's runs are numbered on their port; a single update per port needs no number.
  const bool runs = std::any_of(outcomes.begin(), outcomes.end(), [](const PortOutcome& o) { return o.run > 0; });
  using Row = std::vector<std::string>;
  std::vector<Row> rows = {{"port", "device", "result", "records", "seconds", "message"}};
  // Numbers to the right, text to the left; the message last, as long as it is.
  std::vector<bool> right = {false, false, false, true, true, false};
  if (runs) {
    rows.front().insert(rows.front().begin() + 1, "run");
    right.insert(right.begin() + 1, true);
  }
  for (const PortOutcome& outcome : outcomes) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", outcome.seconds);
    rows.push_back({EscapeControls(outcome.port), outcome.device.empty() ? "-" : EscapeControls(outcome.device),
                    ResultOf(outcome), std::to_string(outcome.recordsAcknowledged), seconds,
                    EscapeControls(outcome.message)});
    if (runs) rows.back().insert(rows.back().begin() + 1, std::to_string(outcome.run));
  }
  const std::size_t columns = right.size();
  std::vector<std::size_t> width(columns, 0);
  for (const Row& row : rows) {
    for (std::size_t c = 0; c < columns; ++c) width[c] = std::max(width[c], TextWidth(row[c]));
  }
  std::string text;
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < columns; ++c) {
      if (c > 0) line += "  ";
      const std::string pad(c + 1 == columns ? 0 : width[c] - TextWidth(row[c]), ' ');
      line += right[c] ? pad + row[c] : row[c] + pad;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

int GangExitCode(const std::vector<PortOutcome>& outcomes) {
  for (const PortOutcome& outcome : outcomes) {
    if (outcome.exitCode != Updated) return outcome.exitCode;
  }
  return Updated;
}

int StationExitCode(const std::vector<PortOutcome>& runs) {
  const auto any = [&runs](auto test) { return std::any_of(runs.begin(), runs.end(), test); };
  if (any([](const PortOutcome& run) { return run.exitCode == Cancelled; })) return Cancelled;
  // A device updated whose line was lost is no failed device, but no clean shift either.
  if (any([](const PortOutcome& run) { return run.exitCode != Updated && run.exitCode != ReportFailed; }))
    return DeviceFailed;
  return any([](const PortOutcome& run) { return run.exitCode == ReportFailed; }) ? ReportFailed : Updated;
}

}  // namespace kup::flash
