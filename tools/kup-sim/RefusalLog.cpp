/*
 * Shortens rows of refusals with the same reason: Refused lets the first few lines through and
 * counts the rest, and a new reason flushes that count ahead of its own line.
 */
#include "tools/kup-sim/RefusalLog.h"

namespace kup::sim {

std::vector<std::string> RefusalLog::Refused(int record, const std::string& reason, std::string line) {
  std::vector<std::string> lines;
  if (alike_ == 0 || reason != reason_) {
    lines = Flush();
    reason_ = reason;
  }
  if (++alike_ <= Shown) {
    lines.push_back(std::move(line));
  } else {
    if (held_++ == 0) firstHeld_ = record;
    lastHeld_ = record;
  }
  return lines;
}

std::vector<std::string> RefusalLog::Flush() {
  std::vector<std::string> lines;
  if (held_ != 0) {
    std::string line = std::to_string(held_) + " more refused the same way";
    // For records 4 to 8 refused alike, 4, 5 and 6 are told and this reports 2 more, records 7 to
    // 8.
    if (firstHeld_ != 0 && firstHeld_ == lastHeld_) {
      line += " (record " + std::to_string(firstHeld_) + ")";
    } else if (firstHeld_ != 0) {
      line += " (records " + std::to_string(firstHeld_) + " to " + std::to_string(lastHeld_) + ")";
    }
    lines.push_back(line + ": " + reason_);
  }
  reason_.clear();
  alike_ = 0;
  held_ = 0;
  return lines;
}

}  // namespace kup::sim
