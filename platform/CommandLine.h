#pragma once
// A Windows command line: one string that the started program's C runtime splits into argv
// again. Portable, so that its rules are tested everywhere.
#include <string>
#include <vector>

namespace kup::platform {

// The arguments (the program first) quoted so that the Microsoft C runtime's rules give them
// back unchanged: spaces, tabs and quotes inside an argument, backslashes before a quote or
// at the end of a quoted one, an empty argument.
std::string QuoteCommandLine(const std::vector<std::string>& args);

}  // namespace kup::platform
