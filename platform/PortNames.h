#pragma once
// What a port name means: "COMn", and the device that stands behind a name. The one place
// that knows the rule; everything else that meets a port name asks here.
#include <optional>
#include <string>
#include <string_view>

namespace kup::platform {

// Windows numbers its COM ports from 1 to 256.
inline constexpr int FirstComPort = 1;
inline constexpr int LastComPort = 256;

// n of "COMn" for n from 1 to 256, written in capitals, without leading zeros or anything
// after the number; nothing for any other name ("com1", "COM0", "COM01", "COM257", "COM1x").
std::optional<int> ComPortNumber(std::string_view name);
// The same number read as Windows reads a device name: without regard to case ("com12").
std::optional<int> ComPortNumberAnyCase(std::string_view name);
// "COM12" for 12.
std::string ComPortName(int number);

// Where the device behind a port name comes from, in the order they are asked.
enum class PortSource {
  Path,         // not a COMn name: a device path, taken as it is
  Environment,  // KUP_COMn
  UserFile,     // the user's port map: $XDG_CONFIG_HOME/kup/ports.conf; %APPDATA%\kup\ports.conf
  SystemFile,   // the machine's port map: /etc/kup/ports.conf; %PROGRAMDATA%\kup\ports.conf
  Default,      // the system's n-th serial port: nothing above named one
  System,       // the name is the system's own (Windows)
};
// "environment", "user file", "system file", "default", "path", "system".
const char* PortSourceName(PortSource source);

struct PortTarget {
  std::string device;
  PortSource source = PortSource::Path;
  std::string origin;  // the variable or the file that named the device; empty for the others
  bool operator==(const PortTarget&) const = default;
};

// How a port map writes the device behind a COMn: a full path (POSIX), or a port of the
// system's own, "COMm" or "\\.\COMm" (Windows).
enum class MapDevices { Paths, ComPorts };
// This system's way.
MapDevices NativeMapDevices();
// Whether device is written the way form says (never with a control character).
bool IsMapDevice(std::string_view device, MapDevices form);
// What form takes, for a message: "a full path", "COM1 to COM256 or \\.\COMn".
const char* MapDeviceForm(MapDevices form);
// The port a ComPorts device names: "COM7" and "\\.\com7" both 7.
std::optional<int> MapDevicePort(std::string_view device);

// The port maps a COMn name is looked up in, the user's first.
struct PortMapFiles {
  std::string user;    // empty: none
  std::string system;  // empty: none
};
// POSIX: $XDG_CONFIG_HOME/kup/ports.conf (~/.config/kup/ports.conf where XDG_CONFIG_HOME is
// unset or not a full path) and /etc/kup/ports.conf. Windows: %APPDATA%\kup\ports.conf (the
// roaming application data folder where APPDATA is unset or not a full path) and the
// ProgramData folder's kup\ports.conf.
PortMapFiles DefaultPortMapFiles();

// The device behind a port name and where it comes from. POSIX: for "COMn", KUP_COMn when set
// and not empty, else the user's map, the machine's map, else the system's n-th serial port;
// any other name is a path. Windows: for "COMn" (in any case) the user's map, the machine's
// map, else the name itself, the system's own port; any other name as it is.
PortTarget ResolvePort(const std::string& name);
// The same with the maps given (tests use their own).
PortTarget ResolvePort(const std::string& name, const PortMapFiles& files);

// The device alone: "COM1" -> "/dev/ttyS0", or what names another one.
std::string PortDevice(const std::string& name);
// False for "COMn" standing for the system's default device because nothing named one for it:
// the user may not know which device that is.
bool PortDeviceNamed(const std::string& name);

// Whether a device path may name a port: POSIX yes; Windows no, its ports are COMn alone.
bool DevicePathsArePorts();

// The device of the system's own n-th serial port (linux/: /dev/ttyS(n-1)).
std::string DefaultPortDevice(int number);

// A port map line that is not "COMn=DEVICE" is said once on standard error, with its file and
// line, unless this was called with false (a gang's member: its parent has said it).
void SayPortMapProblems(bool say);

}  // namespace kup::platform
