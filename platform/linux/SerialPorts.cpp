// The serial ports and their USB adapters as Linux's /sys describes them.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/PortNames.h"
#include "platform/SerialPorts.h"
#include "platform/linux/SystemConsole.h"
#include "platform/linux/UsbSysfs.h"

namespace kup::platform {

namespace fs = std::filesystem;

namespace {

// First line of a sysfs attribute, without its newline; empty when the file is missing, as
// optional attributes such as the serial number may be.
std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string UsbDescription(const UsbAdapter& usb) {
  if (!usb.Known()) return {};
  std::string text = "USB " + usb.vendorId + ":" + usb.productId;
  for (const std::string* value : {&usb.manufacturer, &usb.product}) {
    if (!value->empty()) text += " " + *value;
  }
  return text;
}

// Whether anything is at path. A path the system cannot even look up (a name longer than a
// file name may be, a loop of links) has nothing there: the error_code form never throws.
bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// Follows links so that two names of one device compare equal; a path that does not resolve comes
// back unchanged.
std::string Canonical(const std::string& path) {
  std::error_code error;
  const fs::path resolved = fs::canonical(path, error);
  return error ? path : resolved.string();
}

}  // namespace

UsbAdapter UsbAdapterInSysfs(const std::string& sysClassTty, const std::string& ttyName) {
  std::error_code error;
  fs::path dir = fs::canonical(fs::path(sysClassTty) / ttyName / "device", error);
  if (error) return {};
  for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    if (!Exists(dir / "idVendor")) continue;
    return {ReadLine(dir / "idVendor"), ReadLine(dir / "idProduct"), ReadLine(dir / "manufacturer"),
            ReadLine(dir / "product"), ReadLine(dir / "serial")};
  }
  return {};
}

UsbAdapter UsbAdapterOf(const std::string& device) {
  // A link (/dev/serial/by-id/..., a KUP_COMn name) is followed to the tty it names.
  const fs::path tty(Canonical(device));
  // Only names directly in /dev can match an entry of /sys/class/tty: /dev/pts/3 stops here.
  if (tty.parent_path() != "/dev") return {};
  return UsbAdapterInSysfs("/sys/class/tty", tty.filename());
}

std::vector<SerialPortInfo> ListSerialPorts() {
  std::vector<SerialPortInfo> ports;
  std::set<std::string> seen;
  std::error_code error;
  std::set<std::string> names;
  // Stepped with the error_code form: the range form throws on a failed step.
  for (fs::directory_iterator entry("/sys/class/tty", error), end; !error && entry != end; entry.increment(error)) {
    names.insert(entry->path().filename());
  }
  for (const std::string& name : names) {
    const fs::path deviceLink = fs::path("/sys/class/tty") / name / "device";
    if (!Exists(deviceLink)) continue;  // virtual consoles and ptys have no device
    SerialPortInfo info;
    info.device = "/dev/" + name;
    info.usb = UsbAdapterInSysfs("/sys/class/tty", name);
    info.description = UsbDescription(info.usb);
    if (info.description.empty()) {
      std::error_code linkError;
      info.description = fs::read_symlink(deviceLink / "driver", linkError).filename().string();
    }
    ports.push_back(info);
    seen.insert(Canonical(info.device));
  }
  for (int n = 1; n <= LastComPort; ++n) {
    const std::string comName = ComPortName(n);
    const PortTarget target = ResolvePort(comName);
    const std::string device = Canonical(target.device);
    bool matched = false;
    for (SerialPortInfo& info : ports) {
      if (Canonical(info.device) == device && info.comName.empty()) {
        info.comName = comName;
        info.mapping = target;
        matched = true;
        break;
      }
    }
    if (matched || target.source == PortSource::Default) continue;
    // A device named only through KUP_COMn or a port map (a pty, a link) is listed too; one
    // that is absent as well, so that a wrong name shows.
    std::string description = "named by " + target.origin;
    if (!Exists(device)) {
      description += "; not present";
    } else if (!seen.insert(device).second) {
      continue;
    }
    ports.push_back({target.device, description, comName, {}, target});
  }
  const ConsoleFacts consoles = MachineConsoleFacts();
  for (SerialPortInfo& info : ports) {
    if (const std::optional<std::uint64_t> device = CharacterDeviceNumber(info.device))
      info.console = ConsoleRoleText(ConsoleRole(*device, consoles, CharacterDeviceNumber), info.device);
  }
  return ports;
}

}  // namespace kup::platform
