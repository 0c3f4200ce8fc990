// The system services that read Linux's /proc and /sys.
#include <dirent.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/PortNames.h"
#include "platform/System.h"
#include "platform/linux/UsbSysfs.h"

namespace kup::platform {

namespace fs = std::filesystem;

// Takes the folder from the link that /proc keeps to the running file, so neither the working
// directory nor argv[0] matters.
std::string ExecutableDir() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.parent_path().string();
}

// Also the fallback of RunningProgram when /proc/self/exe cannot be executed.
std::string ExecutablePath() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
}

std::string RunningProgram() {
  // The open file of this process, not the name it had: exec of it starts the same program.
  return access("/proc/self/exe", X_OK) == 0 ? "/proc/self/exe" : ExecutablePath();
}

// The kernel names the calling thread and silently cuts a longer name, so the main thread has to
// call this for the process to be listed by it.
void SetProcessName(const std::string& name) { prctl(PR_SET_NAME, name.c_str(), 0, 0, 0); }

// Walks /proc/self/fd, where each entry is a link named by its descriptor number, and returns the
// entries sorted by that number.
std::vector<OpenDescriptor> OpenDescriptors() {
  std::vector<OpenDescriptor> open;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return open;
  // The listing's own descriptor is not one of the program's.
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long number = std::strtol(entry->d_name, &end, 10);
    // Accepts only names that are a number to the last character, which drops "." and "..".
    if (end == entry->d_name || *end != '\0' || number == own) continue;
    char target[PATH_MAX];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    // The result is not zero-terminated; its length, or "?" on failure, decides the text stored.
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    open.push_back(
        {static_cast<int>(number), length < 0 ? std::string("?") : std::string(target, std::size_t(length))});
  }
  closedir(dir);
  // readdir promises no order.
  std::sort(open.begin(), open.end(),
            [](const OpenDescriptor& a, const OpenDescriptor& b) { return a.number < b.number; });
  return open;
}

namespace {

// A file that cannot be opened leaves the line empty, so callers need no check for an absent
// attribute.
std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Builds "USB 0403:6001" and appends manufacturer and product where the device reports them; empty
// for an unknown adapter, which makes ListSerialPorts fall back on the driver's name.
std::string UsbDescription(const UsbAdapter& usb) {
  if (!usb.Known()) return {};
  std::string text = "USB " + usb.vendorId + ":" + usb.productId;
  for (const std::string* value : {&usb.manufacturer, &usb.product}) {
    if (!value->empty()) text += " " + *value;
  }
  return text;
}

// Makes paths comparable by resolving every link. An absent device cannot be resolved and keeps
// its given path, so it can still be reported by name.
std::string Canonical(const std::string& path) {
  std::error_code error;
  const fs::path resolved = fs::canonical(path, error);
  return error ? path : resolved.string();
}

}  // namespace

// Finds the adapter by climbing from the tty's real device directory. The directory is a
// parameter, so the lookup is not tied to /sys/class/tty.
UsbAdapter UsbAdapterInSysfs(const std::string& sysClassTty, const std::string& ttyName) {
  std::error_code error;
  fs::path dir = fs::canonical(fs::path(sysClassTty) / ttyName / "device", error);
  if (error) return {};
  // The first directory holding idVendor ends the climb, so a port behind a hub gets its own
  // adapter's ids and not those of the hub further up.
  for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    if (!fs::exists(dir / "idVendor")) continue;
    return {ReadLine(dir / "idVendor"), ReadLine(dir / "idProduct"), ReadLine(dir / "manufacturer"),
            ReadLine(dir / "product"), ReadLine(dir / "serial")};
  }
  return {};
}

UsbAdapter UsbAdapterOf(const std::string& device) {
  // A link (/dev/serial/by-id/..., a KUP_COMn name) is followed to the tty it names.
  const fs::path tty(Canonical(device));
  // The lookup goes by file name alone, so a path elsewhere must not pass: /dev/pts/0 would be
  // looked up as "0".
  if (tty.parent_path() != "/dev") return {};
  return UsbAdapterInSysfs("/sys/class/tty", tty.filename());
}

// Collects the ttys backed by a device, then resolves COMn names against them. Paths are compared
// in canonical form throughout, while entries keep the path as it was named.
std::vector<SerialPortInfo> ListSerialPorts() {
  std::vector<SerialPortInfo> ports;
  // Canonical paths of the present devices listed so far, which keeps the second pass from adding
  // one twice.
  std::set<std::string> seen;
  std::error_code error;
  std::set<std::string> names;
  // With the error code given, an unreadable directory means an empty loop and not an exception.
  for (const auto& entry : fs::directory_iterator("/sys/class/tty", error)) names.insert(entry.path().filename());
  for (const std::string& name : names) {
    const fs::path deviceLink = fs::path("/sys/class/tty") / name / "device";
    if (!fs::exists(deviceLink)) continue;  // virtual consoles and ptys have no device
    SerialPortInfo info;
    info.device = "/dev/" + name;
    info.usb = UsbAdapterInSysfs("/sys/class/tty", name);
    info.description = UsbDescription(info.usb);
    if (info.description.empty()) {
      std::error_code linkError;
      // A target ending in drivers/serial8250 gives "serial8250".
      info.description = fs::read_symlink(deviceLink / "driver", linkError).filename().string();
    }
    ports.push_back(info);
    seen.insert(Canonical(info.device));
  }
  for (int n = 1; n <= 9; ++n) {
    const std::string comName = ComPortName(n);
    const PortTarget target = ResolvePort(comName);
    const std::string device = Canonical(target.device);
    bool matched = false;
    for (SerialPortInfo& info : ports) {
      // Entries that already have a COMn name are passed over, so a later name for the same device
      // goes on to the checks below.
      if (Canonical(info.device) == device && info.comName.empty()) {
        info.comName = comName;
        info.mapping = target;
        matched = true;
        break;
      }
    }
    // Past this line the name was set explicitly and fits no unnamed entry.
    if (matched || target.source == PortSource::Default) continue;
    // A device named only through KUP_COMn or a port map (a pty, a link) is listed too; one
    // that is absent as well, so that a wrong name shows.
    std::string description = "named by " + target.origin;
    if (!fs::exists(device)) {
      description += "; not present";
    } else if (!seen.insert(device).second) {
      continue;
    }
    // Shows the device as it was configured, not the resolved path, and leaves the USB fields
    // empty.
    ports.push_back({target.device, description, comName, {}, target});
  }
  return ports;
}

}  // namespace kup::platform
