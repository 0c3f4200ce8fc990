#pragma once
// The name of the computer the program runs on.
#include <string>

namespace kup::platform {

// The name of this computer in small letters, empty if the system does not tell. Windows
// spells a machine's name in capitals (VM) where Linux gives the same machine's as it was set,
// mostly small (vm): the one rule makes one name of a machine in every report.
std::string HostName();

// The name as the system spells it: each OS's leaf.
std::string SystemHostName();

}  // namespace kup::platform
