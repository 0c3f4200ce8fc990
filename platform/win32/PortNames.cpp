// COMn on Windows: the user's port map, the machine's, else the system's own port of that
// name. A map names a port of the system's ("COM1=COM7"), so that an adapter Windows numbered
// COM7 is reached as COM1 without renumbering it in the Device Manager.
#include "platform/PortMap.h"
#include "platform/PortNames.h"
#include "platform/Comm.h"
#include "platform/PortMapFile.h"

#include <windows.h>
#include <shlobj.h>

#include <cctype>
#include <mutex>

namespace kup::platform {

namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

// "C:\..." or "\\server\...": a folder that does not hang on the current one.
bool FullPath(const std::string& path) {
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 && path[1] == ':' &&
                     (path[2] == '\\' || path[2] == '/');
  return drive || path.rfind("\\\\", 0) == 0;
}

std::string Environment(const char* name) {
  char value[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

std::string ShellFolder(int which) {
  char path[MAX_PATH];
  return SUCCEEDED(SHGetFolderPathA(nullptr, which, nullptr, SHGFP_TYPE_CURRENT, path)) ? path : "";
}

std::string InFolder(const std::string& folder) {
  if (folder.empty()) return {};
  const char last = folder.back();
  return folder + (last == '\\' || last == '/' ? "" : "\\") + "kup\\ports.conf";
}

}  // namespace

MapDevices NativeMapDevices() { return MapDevices::ComPorts; }

PortMapFiles DefaultPortMapFiles() {
  std::lock_guard<std::mutex> guard(Lock());
  // The user's folder as the environment names it, as every Windows program finds it; the
  // machine's from the system alone, since it is the administrator's.
  std::string user = Environment("APPDATA");
  if (!FullPath(user)) user = ShellFolder(CSIDL_APPDATA);
  return {InFolder(user), InFolder(ShellFolder(CSIDL_COMMON_APPDATA))};
}

PortTarget ResolvePort(const std::string& name, const PortMapFiles& files) {
  const std::optional<int> number = ComPortNumberAnyCase(name);
  if (!number) return {name, PortSource::Path, {}};
  std::lock_guard<std::mutex> guard(Lock());
  for (const auto& [file, source] :
       {std::pair{files.user, PortSource::UserFile}, std::pair{files.system, PortSource::SystemFile}}) {
    const std::map<int, std::string> map = ReadPortMapFileSayingProblems(file);
    // Written as the system names its ports, whichever way the map wrote it.
    if (const auto found = map.find(*number); found != map.end())
      return {ComPortName(*MapDevicePort(found->second)), source, file};
  }
  return {name, PortSource::System, {}};
}

bool DevicePathsArePorts() { return false; }

std::string DefaultPortDevice(int number) { return ComPortName(number); }

MapResult MapPort(int number, const std::string& device, std::string& error) {
  const std::string file = DefaultPortMapFiles().user;
  if (file.empty()) {
    error = "no folder for the user's settings: APPDATA names none and the system gives none";
    return MapResult::NotWritten;
  }
  if (!device.empty()) {
    const std::optional<int> port = MapDevicePort(device);
    if (!port) {
      error = device + ": not " + std::string(MapDeviceForm(MapDevices::ComPorts));
      return MapResult::DeviceRefused;
    }
    // Only a port the system knows now: a typing error must not wait for the next update.
    char target[1024];
    if (QueryDosDeviceA(ComPortName(*port).c_str(), target, sizeof target) == 0) {
      error = device + ": " + SystemComm().FormatMessageA(GetLastError());
      return MapResult::DeviceRefused;
    }
  }
  return EditPortMapFile(file, number, device, error);
}

}  // namespace kup::platform
