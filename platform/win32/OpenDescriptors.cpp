#include <vector>

#include "platform/OpenDescriptors.h"

namespace kup::platform {

// Handles are not descriptors; no listing of them here.
std::vector<OpenDescriptor> OpenDescriptors() { return {}; }

}  // namespace kup::platform
