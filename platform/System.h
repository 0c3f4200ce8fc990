#pragma once
// Small services of the operating system for the command-line tools.
#include <cstdint>
#include <string>
#include <vector>

namespace kup::platform {

bool StderrIsTerminal();

// Makes port "COMn" name the given device for this process (POSIX: KUP_COMn).
// False where a port cannot be given another device (Windows).
bool AssignPortDevice(int portNumber, const std::string& device);

// The folder of the running program, empty if unknown.
std::string ExecutableDir();

// True for an error code that says the user lacks the right to open the device (never on
// Windows, where access to a port is refused only while another program holds it).
bool IsPermissionDenied(std::uint32_t code);

struct SerialPortInfo {
  std::string device;       // /dev/ttyUSB0, COM3
  std::string description;  // "USB 0403:6001 FTDI FT232R USB UART", "on-board", ...
  std::string comName;      // "COM1" when a COMn name maps to it, else empty
};

// The serial devices present, with the COMn name that maps to each.
std::vector<SerialPortInfo> ListSerialPorts();

}  // namespace kup::platform
