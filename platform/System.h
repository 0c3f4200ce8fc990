#pragma once
// Small services of the operating system for the command-line tools.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/PortNames.h"

namespace kup::platform {

// Makes sure descriptors 0, 1 and 2 are open, on /dev/null where they were closed: a port
// or file opened later would otherwise take one of their numbers and receive the program's
// output. Call first thing in main(). False when they cannot be provided.
bool EnsureStandardDescriptors();

bool StderrIsTerminal();
// Whether the terminal on standard error takes ANSI cursor moves (a gang redraws a line per
// port in place); a Windows console is asked to take them first.
bool StderrTakesCursorMoves();
// POSIX: whether a terminal of this TERM takes them; not when TERM is unset, empty or "dumb",
// as in an editor's shell buffer, which prints the escapes as they are.
bool TermTakesCursorMoves(const char* term);

struct TerminalSize {
  int rows;
  int columns;
};
// The size of the terminal (the console window) that standard error shows on; nothing where
// it is no terminal or does not tell.
std::optional<TerminalSize> StderrTerminalSize();

// The folder of the running program, empty if unknown.
std::string ExecutableDir();
// The running program's own file; empty if unknown.
std::string ExecutablePath();
// A name that starts this very program again even when its file has been replaced or removed
// since it started (Linux: /proc/self/exe; Windows, where a running file cannot be replaced:
// its own file); empty if unknown.
std::string RunningProgram();

// True for an error code that says the user lacks the right to open the device (never on
// Windows, where access to a port is refused only while another program holds it).
bool IsPermissionDenied(std::uint32_t code);

// Gives this process the name the system lists it by (ps, top; Linux: 15 bytes at most): a
// program started again through RunningProgram() would otherwise be listed as "exe".
void SetProcessName(const std::string& name);

// The USB adapter a serial device belongs to, as the device itself reports it; every field
// empty where unknown (not USB, a pty, or a system that does not tell: Windows here).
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
};

// The USB adapter behind a device path (Linux: /dev/ttyUSB0 or a link to it, from /sys).
UsbAdapter UsbAdapterOf(const std::string& device);

// What strerror says of an errno value, safe to ask from any thread (strerror may hand every
// thread the same buffer).
std::string ErrnoText(int code);

// The name of this computer, empty if the system does not tell.
std::string HostName();

// One open file descriptor of this process and what it refers to ("/dev/pts/3",
// "anon_inode:[eventfd]").
struct OpenDescriptor {
  int number;
  std::string target;
  bool operator==(const OpenDescriptor&) const = default;
};

// This process's open file descriptors, ascending; empty where the system cannot tell.
std::vector<OpenDescriptor> OpenDescriptors();

// The serial devices present, with the COMn name (COM1 to COM9) that maps to each; and the
// devices that a COMn name is mapped to in the environment or a port map though they are absent.
std::vector<SerialPortInfo> ListSerialPorts();

}  // namespace kup::platform
