/*
 * Takes a snapshot of the open descriptors when constructed and prints what a second one holds
 * beyond it, so the object must be made before the update opens anything.
 */
#include "DescriptorReport.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kup::flash {

// The variable's presence decides: an empty value asks for the report too.
DescriptorReport::DescriptorReport() : enabled_(std::getenv("KUP_FD_REPORT") != nullptr) {
  if (enabled_) before_ = platform::OpenDescriptors();
}

void DescriptorReport::Print(RunOutput& output) const {
  if (!enabled_) return;
  std::vector<platform::OpenDescriptor> left;
  for (const auto& fd : platform::OpenDescriptors()) {
    if (std::find(before_.begin(), before_.end(), fd) == before_.end()) left.push_back(fd);
  }
  output.Message("kup-flash: descriptors left open: " + std::to_string(left.size()));
  for (const auto& fd : left) output.Message("kup-flash:   " + std::to_string(fd.number) + " -> " + fd.target);
}

}  // namespace kup::flash
