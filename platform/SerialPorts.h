#pragma once
// The serial ports of this machine: which are present, the USB adapter behind each, and
// whether a port that would not open was refused for want of a right.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/PortNames.h"

namespace kup::platform {

// True for an error code that says the user lacks the right to open the device (never on
// Windows, where access to a port is refused only while another program holds it).
bool IsPermissionDenied(std::uint32_t code);

// The USB adapter a serial device belongs to, as the device itself reports it; every field
// empty where unknown (not USB, a pty, or a port whose device does not tell).
struct UsbAdapter {
  std::string vendorId;   // "0403": four hex digits
  std::string productId;  // "6001"
  std::string manufacturer;
  std::string product;
  std::string serial;
  bool Known() const { return !vendorId.empty(); }
};

struct SerialPortInfo {
  std::string device;       // /dev/ttyUSB0, COM3
  std::string description;  // "USB 0403:6001 FTDI FT232R USB UART", "on-board", ...
  std::string comName;      // "COM1" when a COMn name maps to it, else empty
  UsbAdapter usb;
  // With a COMn name: what the name stands for (a link to the device, say) and from where.
  std::optional<PortTarget> mapping;
  // What the device is when it is the system's console or a login's terminal, which no update
  // ever opens ("the system's console"); empty for a port.
  std::string console = {};
};

// The USB adapter behind a device (Linux: /dev/ttyUSB0 or a link to it, from /sys; Windows:
// COMn or \\.\COMn, from SetupAPI); none where unknown.
UsbAdapter UsbAdapterOf(const std::string& device);

// The serial devices present, with the COMn name (COM1 to COM256) that maps to each; and the
// devices that a COMn name is mapped to in the environment or a port map though they are absent.
std::vector<SerialPortInfo> ListSerialPorts();

}  // namespace kup::platform
