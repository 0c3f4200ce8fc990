#include "platform/PortNames.h"

#include <algorithm>
#include <cctype>

namespace kup::platform {

namespace {

std::optional<int> ComNumber(std::string_view name, bool anyCase) {
  constexpr std::string_view prefix = "COM";
  // At most three digits: anything longer is past 256 or has a leading zero.
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 3) return std::nullopt;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // The cast matters: toupper is undefined for a negative char, which a byte above 127 can be.
    const char c = anyCase ? static_cast<char>(std::toupper(static_cast<unsigned char>(name[i]))) : name[i];
    if (c != prefix[i]) return std::nullopt;
  }
  const std::string_view digits = name.substr(prefix.size());
  // Refuses "COM0" and "COM01", so that a port has one spelling of its number.
  if (digits.front() == '0') return std::nullopt;
  int number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // "COM256" goes 2, 25, 256; with three digits at most, the sum cannot overflow.
    number = number * 10 + (c - '0');
  }
  if (number < FirstComPort || number > LastComPort) return std::nullopt;
  return number;
}

}  // namespace

std::optional<int> ComPortNumber(std::string_view name) { return ComNumber(name, false); }

std::optional<int> ComPortNumberAnyCase(std::string_view name) { return ComNumber(name, true); }

std::string ComPortName(int number) { return "COM" + std::to_string(number); }

std::optional<int> MapDevicePort(std::string_view device) {
  constexpr std::string_view deviceSpace = "\\\\.\\";
  if (device.substr(0, deviceSpace.size()) == deviceSpace) device.remove_prefix(deviceSpace.size());
  return ComPortNumberAnyCase(device);
}

bool IsMapDevice(std::string_view device, MapDevices form) {
  if (form == MapDevices::ComPorts) return MapDevicePort(device).has_value();
  return !device.empty() && device.front() == '/' && std::none_of(device.begin(), device.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

const char* MapDeviceForm(MapDevices form) {
  return form == MapDevices::ComPorts ? "COM1 to COM256 or \\\\.\\COMn" : "a full path";
}

const char* PortSourceName(PortSource source) {
  switch (source) {
    case PortSource::Path:
      return "path";
    case PortSource::Environment:
      return "environment";
    case PortSource::UserFile:
      return "user file";
    case PortSource::SystemFile:
      return "system file";
    case PortSource::Default:
      return "default";
    case PortSource::System:
      return "system";
  }
  return "path";
}

PortTarget ResolvePort(const std::string& name) { return ResolvePort(name, DefaultPortMapFiles()); }

std::string PortDevice(const std::string& name) { return ResolvePort(name).device; }

bool PortDeviceNamed(const std::string& name) { return ResolvePort(name).source != PortSource::Default; }

}  // namespace kup::platform
