/*
 * Writes the list of serial devices in two forms, a JSON array for scripts and a line per port for
 * people. Both read the same SerialPortInfo entries and keep their order; an empty list is an
 * empty array in one and a sentence in the other.
 */
#include "PortList.h"

#include <algorithm>
#include <cstdio>

#include "JsonLine.h"
#include "UsbJson.h"

namespace kup::flash {

namespace {

json MappingJson(const std::optional<platform::PortTarget>& mapping) {
  // A port without a mapping gets null, so the key is there in every object.
  if (!mapping) return nullptr;
  return {{"device", mapping->device},
          {"source", platform::PortSourceName(mapping->source)},
          {"from", OrNull(mapping->origin)}};
}

}  // namespace

std::string PortListJson(const std::vector<platform::SerialPortInfo>& ports) {
  json list = json::array();
  for (const auto& port : ports) {
    list.push_back({{"device", port.device},
                    {"comName", OrNull(port.comName)},
                    {"description", port.description},
                    {"usb", UsbJson(port.usb)},
                    {"mapping", MappingJson(port.mapping)},
                    {"console", OrNull(port.console)}});
  }
  return JsonLine(list) + "\n";
}

std::string PortListText(const std::vector<platform::SerialPortInfo>& ports) {
  if (ports.empty()) return "no serial devices found\n";
  // The names' column as wide as COM1 to COM9 need, wider where COM10 to COM256 are listed.
  int nameWidth = 5;
  // One more than the longest name: COM12 makes the column 6 wide, while COM3 needs 4 and leaves
  // it at 5.
  for (const auto& port : ports) nameWidth = std::max(nameWidth, static_cast<int>(port.comName.size()) + 1);
  std::string text;
  for (const auto& port : ports) {
    char line[512];
    // Holds at most 511 characters and the terminator; a longer line is cut. The mapping and
    // console notes are added to the string afterwards and are not cut.
    std::snprintf(line, sizeof line, "%-*s %-20s %s", nameWidth, port.comName.empty() ? "-" : port.comName.c_str(),
                  port.device.c_str(), port.description.c_str());
    text += line;
    if (port.mapping) {
      const platform::PortTarget& mapping = *port.mapping;
      text += "  [" + port.comName + "=" + mapping.device;
      switch (mapping.source) {
        case platform::PortSource::Environment:
          text += " from the environment, " + mapping.origin;
          break;
        case platform::PortSource::UserFile:
          text += " from the user file " + mapping.origin;
          break;
        case platform::PortSource::SystemFile:
          text += " from the system file " + mapping.origin;
          break;
        case platform::PortSource::Default:
          text += " by default";
          break;
        // These two add no origin, so the note is just the name and its device.
        case platform::PortSource::Path:
        case platform::PortSource::System:
          break;
      }
      text += "]";
    }
    // Said, so that nobody wonders why COM1 of a server is refused.
    if (!port.console.empty()) text += "  [" + port.console + ": never used as a port]";
    text += "\n";
  }
  return text;
}

}  // namespace kup::flash
