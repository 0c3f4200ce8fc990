#pragma once
// The name of the computer the program runs on.
#include <string>

namespace kup::platform {

// The name of this computer, empty if the system does not tell.
std::string HostName();

}  // namespace kup::platform
