#pragma once
// What a member of a gang tells the gang's parent, a JSON object a line on its standard
// output: progress, a log line, an error message, and at the end the port's outcome.
#include <optional>
#include <string>

#include "PortUpdate.h"

namespace kup::flash {

struct GangMessage {
  enum class Kind { Progress, Log, Error, Outcome };
  Kind kind = Kind::Log;
  int done = 0;  // Progress: records sent of total
  int total = 0;
  std::string text;     // Log, Error
  PortOutcome outcome;  // Outcome
};

std::string ProgressLine(int done, int total);
std::string LogLine(const std::string& text);
std::string ErrorLine(const std::string& text);
std::string OutcomeLine(const PortOutcome& outcome);

// The message a line carries; nothing for a line that is not one (a member that went wrong
// may write anything).
std::optional<GangMessage> ParseGangLine(const std::string& line);

}  // namespace kup::flash
