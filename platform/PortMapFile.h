#pragma once
// The port map as a file: read only when it is a regular file, and edited by one process at
// a time, the edit made durable. The same on every system; where the files are is the OS's.
#include <chrono>
#include <map>
#include <string>

#include "platform/PortMap.h"

namespace kup::platform {

// The map in file. A missing file maps nothing and says nothing; one that is not a regular
// file (a folder, a FIFO), too large or unreadable maps nothing, with one problem that says
// why ("FILE: a folder, not a regular file; not read"). Never waits on what is in its place.
PortMap ReadPortMapFile(const std::string& file);

// The devices of the map in file (none for an empty name), each of its problems said once in
// the process's life on standard error, led by the program's name, unless SayPortMapProblems
// was called with false.
std::map<int, std::string> ReadPortMapFileSayingProblems(const std::string& file);

// COMn=device written into file (made with its folder where missing) as EditPortMap edits it,
// with every other process's edit kept: the read, the edit and the replacement are done under
// a lock on file + ".lock". The new file replaces the old one whole and durably (ReplaceFileDurably).
// A device the map cannot keep as written (PortMapDeviceFault) is refused. An empty device
// takes COMn out. Another edit's lock is waited for at most lockWait. Anything but Written
// comes with the reason in error.
MapResult EditPortMapFile(const std::string& file, int number, const std::string& device, std::string& error,
                          std::chrono::milliseconds lockWait = std::chrono::seconds(10));

}  // namespace kup::platform
