#pragma once
// The system's console and the terminals of logins are never a port: an update holds break on
// its line for up to 100 s and then writes records into it. Decided from device numbers
// (stat), so that the device is never opened to find out.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace kup::platform::posix {

// Never an errno value: the open refused a console. Its text (ConsoleRefusalText) names the
// device and says how to choose another port.
inline constexpr std::uint32_t ConsoleRefusedCode = 0x4b5001;

// The refusal of the device with number device (a character device's st_rdev), reached as
// path, when it is the system's console or a login's terminal; empty for any other.
std::string ConsoleRefusal(dev_t device, const std::string& path);

// The text of the latest refusal with ConsoleRefusedCode.
std::string ConsoleRefusalText();
void KeepConsoleRefusalText(std::string text);

}  // namespace kup::platform::posix
