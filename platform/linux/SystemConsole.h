#pragma once
// Which terminals are the system's console or a login's, as Linux tells it: the kernel's
// consoles (/sys/class/tty/console/active, "tty0 ttyS0"), /dev/console and /dev/tty, the logins
// that utmp lists with a live process, and this process's own controlling terminal.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kup::platform {

struct ConsoleFacts {
  std::string active;                        // the kernel's consoles, names under /dev: "tty0 ttyS0"
  std::vector<std::string> logins;           // the terminals of logins, names under /dev: "ttyS1", "pts/3"
  std::optional<std::uint64_t> ownTerminal;  // this process's controlling terminal, if any
};

// The machine's, read now; nothing is opened but /sys, /proc and utmp.
ConsoleFacts MachineConsoleFacts();

// What the device with number device is among them, and by which name they know it: role
// "the system's console" (name "/dev/ttyS0"), "a login's terminal" ("/dev/ttyS1") or "this
// program's own terminal"; an empty role for none. deviceOf gives the device number of a
// /dev path (none where there is no such device).
struct ConsoleMatch {
  std::string role;
  std::string name;
};
ConsoleMatch ConsoleRole(std::uint64_t device, const ConsoleFacts& facts,
                         const std::function<std::optional<std::uint64_t>(const std::string& path)>& deviceOf);

// "the system's console" for a device reached as name, "the system's console /dev/ttyS0" for
// one reached by another name; empty for none.
std::string ConsoleRoleText(const ConsoleMatch& match, const std::string& path);

// The device number of a character device at path, following links; none for anything else.
std::optional<std::uint64_t> CharacterDeviceNumber(const std::string& path);

}  // namespace kup::platform
