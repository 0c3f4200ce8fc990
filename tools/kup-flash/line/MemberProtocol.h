#pragma once
// What a member of a gang or a station tells its parent, a JSON object a line on its standard
// output: a run's start, the chips erased, progress, a log line, an error message, and at the
// end of each run its outcome. What the parent records of a member that dies comes from them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "Outcome.h"

namespace kup::flash {

struct MemberMessage {
  // Started: a run began; Erased: the chips acknowledged erased so far in it.
  enum class Kind { Progress, Log, Error, Outcome, Started, Erased };
  Kind kind = Kind::Log;
  int done = 0;  // Progress: records sent of total
  int total = 0;
  std::string text;                               // Log, Error
  PortOutcome outcome;                            // Outcome
  std::chrono::system_clock::time_point start{};  // Started
  std::uint16_t chips = 0;                        // Erased
};

// The image a parent hands a member, on the member's input ahead of anything else: this line,
// then the table's bytes. The member sends exactly what the parent checked.
std::string ImageHeader(std::size_t size);
// The size a header line gives; nothing for a line that is not one, or a size beyond any image.
std::optional<std::size_t> ParseImageHeader(const std::string& line);

// A port's outcome as the protocol carries it (nlohmann's conversions, found by the type):
// every field; from_json throws nlohmann::json::exception for one missing or of a wrong type.
void to_json(nlohmann::json& json, const PortOutcome& outcome);
void from_json(const nlohmann::json& json, PortOutcome& outcome);

std::string ProgressLine(int done, int total);
std::string LogLine(const std::string& text);
std::string ErrorLine(const std::string& text);
std::string OutcomeLine(const PortOutcome& outcome);
std::string StartedLine(std::chrono::system_clock::time_point start);
std::string ErasedLine(std::uint16_t chips);

// The message a line carries; nothing for a line that is not one (a member that went wrong
// may write anything).
std::optional<MemberMessage> ParseMemberLine(const std::string& line);

}  // namespace kup::flash
