#include "platform/PortMap.h"

#include <algorithm>

#include "platform/PortNames.h"

namespace kup::platform {

namespace {

// With '\r' among them, a line that ends in "\r\n" reads like one that ends in '\n'.
constexpr std::string_view Blanks = " \t\r";

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(Blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

// Calls line(text, number) for each line, numbered from 1, without its line end.
template <class Each>
void ForEachLine(std::string_view text, Each&& line) {
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    line(text.substr(0, end), ++number);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

struct Mapping {
  int port = 0;  // 0: the line maps nothing (blank, a comment or malformed)
  std::string device;
  std::string problem;  // why a line that is neither blank nor a comment maps nothing
};

Mapping ReadLine(std::string_view line, MapDevices devices) {
  const std::string_view text = Trimmed(line);
  if (text.empty() || text.front() == '#') return {};
  const std::size_t equals = text.find('=');
  const std::optional<int> port =
      equals == std::string_view::npos ? std::nullopt : ComPortNumber(Trimmed(text.substr(0, equals)));
  if (!port) return {0, {}, "not COMn=DEVICE with n from 1 to 256"};
  const std::string_view device = Trimmed(text.substr(equals + 1));
  // The system would open the part before it: another device than the line names.
  if (device.find('\0') != std::string_view::npos) return {0, {}, "the device holds a NUL byte"};
  if (!IsMapDevice(device, devices)) return {0, {}, std::string("the device is not ") + MapDeviceForm(devices)};
  return {*port, std::string(device), {}};
}

}  // namespace

PortMap ReadPortMap(std::string_view text, const std::string& fileName, MapDevices devices) {
  PortMap map;
  ForEachLine(text, [&](std::string_view line, int number) {
    Mapping mapping = ReadLine(line, devices);
    const std::string where = fileName + ":" + std::to_string(number) + ": ";
    if (!mapping.problem.empty()) {
      map.problems.push_back(where + mapping.problem + "; line ignored");
    } else if (mapping.port != 0 && map.devices.count(mapping.port) != 0) {
      map.problems.push_back(where + ComPortName(mapping.port) + " is mapped on line " +
                             std::to_string(map.lines[mapping.port]) + " already; line ignored");
    } else if (mapping.port != 0) {
      map.devices[mapping.port] = std::move(mapping.device);
      map.lines[mapping.port] = number;
    }
  });
  return map;
}

std::string PortMapDeviceFault(std::string_view device) {
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
  if (std::any_of(device.begin(), device.end(), control)) {
    return "a control character in the name, which a port map line cannot keep";
  }
  if (!device.empty() && (device.front() == ' ' || device.back() == ' ')) {
    return "a blank at the start or end of the name, which a port map line does not keep";
  }
  return {};
}

std::string EditPortMap(std::string_view text, int number, const std::string& device, MapDevices devices) {
  std::string edited;
  bool written = device.empty();
  ForEachLine(text, [&](std::string_view line, int) {
    if (ReadLine(line, devices).port != number) {
      edited.append(line).push_back('\n');
    } else if (!written) {
      edited += ComPortName(number) + "=" + device + "\n";
      written = true;
    }
  });
  if (!written) edited += ComPortName(number) + "=" + device + "\n";
  return edited;
}

}  // namespace kup::platform
