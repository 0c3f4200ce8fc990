#pragma once
// The port map as a file on Windows: read whole, replaced whole.
#include <cstdint>
#include <functional>
#include <string>

namespace kup::platform {

// The text of the map file into text: false with the system's code where it cannot be read.
// A missing file (or folder) reads as an empty map; anything but a plain disk file (a folder,
// a port, a pipe) is never read and fails with ERROR_INVALID_FUNCTION.
bool ReadPortMapFile(const std::string& file, std::string& text, std::uint32_t& code);

// Reads file (none: ""), hands its text to edit, and puts edit's text in its place: written
// to a new file beside it, flushed, then moved over the old one (MoveFileEx, replacing it and
// waiting for the move to reach the disk), so that a reader sees the old map or the new one,
// never half. The folder is made where missing. Two programs editing at once take turns
// (file + ".lock"). False with the reason, the system's text, in error.
bool EditPortMapFile(const std::string& file, const std::function<std::string(const std::string&)>& edit,
                     std::string& error);

}  // namespace kup::platform
