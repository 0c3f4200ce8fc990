// COMn on a system whose ports are devices named by path: the environment, the user's map, the
// machine's map, the system's own n-th port, in that order.
#include "platform/PortNames.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/PortMap.h"
#include "platform/PortMapFile.h"
#include "platform/ErrnoText.h"
#include "platform/posix/ConsoleGuard.h"

namespace kup::platform {

namespace {

// The machine's map; an administrator's, so it is never looked for anywhere a user could name.
constexpr const char* SystemPortMap = "/etc/kup/ports.conf";

// Serialises the reading of the environment: the Qt dialog asks from its main thread only,
// kup-flash from its main thread only, but a test may ask from two.
std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::string Environment(const char* name) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in this program writes the environment after start
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// ENOTTY for a file that is no character device; 0 for one; the system's code where it is
// not there or cannot be looked at.
int CharacterDeviceCheck(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return errno;
  return S_ISCHR(info.st_mode) ? 0 : ENOTTY;
}

}  // namespace

PortMapFiles DefaultPortMapFiles() {
  std::lock_guard<std::mutex> guard(Lock());
  // A relative XDG_CONFIG_HOME is to be ignored, as the base directory rule says.
  std::string config = Environment("XDG_CONFIG_HOME");
  if (config.empty() || config.front() != '/') {
    const std::string home = Environment("HOME");
    config = home.empty() ? std::string() : home + "/.config";
  }
  return {config.empty() ? std::string() : config + "/kup/ports.conf", SystemPortMap};
}

PortTarget ResolvePort(const std::string& name, const PortMapFiles& files) {
  const std::optional<int> number = ComPortNumber(name);
  if (!number) return {name, PortSource::Path, {}};
  const std::string variable = "KUP_" + name;
  std::lock_guard<std::mutex> guard(Lock());
  if (std::string device = Environment(variable.c_str()); !device.empty()) {
    return {std::move(device), PortSource::Environment, variable};
  }
  for (const auto& [file, source] :
       {std::pair{files.user, PortSource::UserFile}, std::pair{files.system, PortSource::SystemFile}}) {
    const std::map<int, std::string> map = ReadPortMapFileSayingProblems(file);
    if (const auto found = map.find(*number); found != map.end()) return {found->second, source, file};
  }
  return {DefaultPortDevice(*number), PortSource::Default, {}};
}

bool DevicePathsArePorts() { return true; }

MapResult MapPort(int number, const std::string& device, std::string& error) {
  const std::string file = DefaultPortMapFiles().user;
  if (file.empty()) {
    error = "no folder for the user's settings: neither XDG_CONFIG_HOME nor HOME is set";
    return MapResult::NotWritten;
  }
  if (!device.empty()) {
    if (const std::string fault = PortMapDeviceFault(device); !fault.empty()) {
      error = device + ": " + fault;
      return MapResult::DeviceRefused;
    }
    if (const int code = CharacterDeviceCheck(device); code != 0) {
      error = device + ": " + ErrnoText(code);
      return MapResult::DeviceRefused;
    }
    // A map to the console would only be refused at every update: refuse it now.
    struct stat info {};
    if (stat(device.c_str(), &info) == 0) {
      if (const std::string refusal = posix::ConsoleRefusal(info.st_rdev, device); !refusal.empty()) {
        error = refusal.substr(0, refusal.find(", never a port")) + ", never a port";
        return MapResult::DeviceRefused;
      }
    }
  }
  return EditPortMapFile(file, number, device, error);
}

}  // namespace kup::platform
