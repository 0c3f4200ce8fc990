#pragma once
// --list-ports: the serial devices present, for people and for scripts.
#include <string>
#include <vector>

#include "platform/SerialPorts.h"

namespace kup::flash {

// A JSON array, one object per port: device, comName (null for none), description, usb.
std::string PortListJson(const std::vector<platform::SerialPortInfo>& ports);
// --list-ports: a line a port, its COMn name, device and description, and for a COMn what it
// stands for and from where ("[COM1=/dev/serial/by-id/... from the user file ...]").
std::string PortListText(const std::vector<platform::SerialPortInfo>& ports);

}  // namespace kup::flash
