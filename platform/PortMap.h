#pragma once
// The port map file: one "COMn=DEVICE" a line, read and edited as text. Nothing in it is
// expanded or run: DEVICE is taken as it is written.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PortNames.h"

namespace kup::platform {

struct PortMap {
  std::map<int, std::string> devices;  // by port number
  std::map<int, int> lines;            // by port number: the line that named it
  // "FILE:LINE: why", one a line that was ignored.
  std::vector<std::string> problems;
};

// Blank lines and lines whose first non-blank is '#' say nothing; blanks around the name, the
// '=' and the device are not part of them. A line is ignored, with a problem, when its name is
// not COM1 to COM256, its device is not written as devices says (a full path; a COM port on
// Windows), or its port was named on an earlier line.
PortMap ReadPortMap(std::string_view text, const std::string& fileName, MapDevices devices = NativeMapDevices());

// Why device cannot be written into a map as it is (empty when it can): a line keeps neither
// blanks at the device's ends (the reader trims them) nor a control character (a line end
// would start another line).
std::string PortMapDeviceFault(std::string_view device);

// The text with COMn mapped to device in place of the first line that mapped it (or a new line
// at the end), its later lines gone; every other line, comments and malformed ones too, as it
// was. An empty device takes COMn out.
std::string EditPortMap(std::string_view text, int number, const std::string& device,
                        MapDevices devices = NativeMapDevices());

// Writes COMn=device into the user's port map (DefaultPortMapFiles().user) by EditPortMapFile
// (PortMapFile.h): under a lock, so that edits at once all stay, the new file replacing the
// old one whole and durably. An empty device takes COMn out. A device that is not a character
// device (Windows: a COM port the system knows) is refused with the system's text. Anything
// but Written comes with the reason in error.
enum class MapResult { Written, DeviceRefused, NotWritten };
MapResult MapPort(int number, const std::string& device, std::string& error);

}  // namespace kup::platform
