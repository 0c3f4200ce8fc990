#include "GangTable.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "EscapeControls.h"
#include "TextWidth.h"

namespace kup::flash {

std::string GangTable(const std::vector<PortOutcome>& outcomes) {
  constexpr std::size_t Columns = 6;
  using Row = std::array<std::string, Columns>;
  std::vector<Row> rows = {{"port", "device", "result", "records", "seconds", "message"}};
  for (const PortOutcome& outcome : outcomes) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", outcome.seconds);
    rows.push_back({EscapeControls(outcome.port), outcome.device.empty() ? "-" : EscapeControls(outcome.device),
                    ResultOf(outcome), std::to_string(outcome.recordsAcknowledged), seconds,
                    EscapeControls(outcome.message)});
  }
  std::array<std::size_t, Columns> width{};
  for (const Row& row : rows) {
    for (std::size_t c = 0; c < Columns; ++c) width[c] = std::max(width[c], TextWidth(row[c]));
  }
  // Numbers to the right, text to the left; the message last, as long as it is.
  constexpr std::array<bool, Columns> right = {false, false, false, true, true, false};
  std::string text;
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < Columns; ++c) {
      if (c > 0) line += "  ";
      const std::string pad(c + 1 == Columns ? 0 : width[c] - TextWidth(row[c]), ' ');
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

}  // namespace kup::flash
