#include "platform/DeviceInstanceId.h"

#include <cctype>
#include <vector>

namespace kup::platform {

namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool StartsWithAnyCase(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != start[i]) return false;
  }
  return true;
}

// The four hex digits after "VID_" in part, in small letters; empty for anything else.
std::string HexId(std::string_view part, std::string_view key) {
  if (!StartsWithAnyCase(part, key) || part.size() != key.size() + 4) return {};
  std::string digits;
  for (const char c : part.substr(key.size())) {
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return {};
    digits.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return digits;
}

}  // namespace

InstanceIdUsb ParseInstanceId(std::string_view id) {
  const std::vector<std::string_view> levels = Split(id, '\\');
  if (levels.size() < 2) return {};
  const bool usbBus = levels[0].size() == 3 && StartsWithAnyCase(levels[0], "USB");
  // USB writes its ids joined by '&', FTDI's bus by '+' (its last part the serial and a port letter).
  const std::vector<std::string_view> parts = Split(levels[1], usbBus ? '&' : '+');
  InstanceIdUsb found;
  bool interface = false;
  for (const std::string_view part : parts) {
    if (std::string vid = HexId(part, "VID_"); !vid.empty()) found.adapter.vendorId = std::move(vid);
    if (std::string pid = HexId(part, "PID_"); !pid.empty()) found.adapter.productId = std::move(pid);
    if (StartsWithAnyCase(part, "MI_")) interface = true;
  }
  if (found.adapter.vendorId.empty() || found.adapter.productId.empty()) return {};
  found.usb = true;
  found.wholeDevice = usbBus && !interface;
  if (found.wholeDevice && levels.size() == 3 && !levels[2].empty() && levels[2].find('&') == std::string_view::npos)
    found.adapter.serial = std::string(levels[2]);
  return found;
}

std::string ComPortDescription(const std::string& friendlyName, const UsbAdapter& usb) {
  std::string text = friendlyName;
  if (!usb.Known()) return text;
  if (!text.empty()) text += ", ";
  text += "USB " + usb.vendorId + ":" + usb.productId;
  for (const std::string* value : {&usb.manufacturer, &usb.product}) {
    if (!value->empty()) text += " " + *value;
  }
  if (!usb.serial.empty()) text += ", serial " + usb.serial;
  return text;
}

}  // namespace kup::platform
