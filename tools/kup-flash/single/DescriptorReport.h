#pragma once
// KUP_FD_REPORT in the environment (for the soak, tests/soak/run): at the end of an update, the
// descriptors it opened and left open, which must be none.
#include <vector>

#include "platform/OpenDescriptors.h"
#include "RunOutput.h"

namespace kup::flash {

class DescriptorReport {
 public:
  // The descriptors open now, where the report is asked for.
  DescriptorReport();
  // Says those opened since and still open, where the report is asked for.
  void Print(RunOutput& output) const;

 private:
  bool enabled_;
  std::vector<platform::OpenDescriptor> before_;
};

}  // namespace kup::flash
