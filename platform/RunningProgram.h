#pragma once
// The running program: its file and folder, how to start it again, the name it is listed by.
#include <string>

namespace kup::platform {

// The folder of the running program, empty if unknown.
std::string ExecutableDir();
// The running program's own file; empty if unknown.
std::string ExecutablePath();
// A name that starts this very program again even when its file has been replaced or removed
// since it started (Linux: /proc/self/exe; Windows, where a running file cannot be replaced:
// its own file); empty if unknown.
std::string RunningProgram();

// Gives this process the name the system lists it by (ps, top; Linux: 15 bytes at most): a
// program started again through RunningProgram() would otherwise be listed as "exe".
void SetProcessName(const std::string& name);

}  // namespace kup::platform
