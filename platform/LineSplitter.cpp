#include "platform/LineSplitter.h"

namespace kup::platform {

namespace {

void DropCarriageReturn(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

bool LineSplitter::Next(std::string& line) {
  const std::size_t end = pending_.find('\n', start_);
  if (end == std::string::npos) {
    // Taken lines are dropped only now, once, rather than shifted out one by one.
    pending_.erase(0, start_);
    start_ = 0;
    return false;
  }
  line.assign(pending_, start_, end - start_);
  start_ = end + 1;
  DropCarriageReturn(line);
  return true;
}

bool LineSplitter::Rest(std::string& line) {
  if (start_ >= pending_.size()) {
    pending_.clear();
    start_ = 0;
    return false;
  }
  line.assign(pending_, start_);
  pending_.clear();
  start_ = 0;
  DropCarriageReturn(line);
  return true;
}

}  // namespace kup::platform
