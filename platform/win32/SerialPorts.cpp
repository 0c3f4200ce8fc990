// The COM ports Windows knows of: those its device manager lists (SetupAPI), with the name it
// shows ("USB Serial Port (COM7)") and the USB adapter above each, and those only the system's
// device names know (Wine's, a driver's without a device node).
#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/DeviceInstanceId.h"
#include "platform/PortNames.h"
#include "platform/SerialPorts.h"

namespace kup::platform {

namespace {

// Ours, so that no translation unit needs INITGUID: the interface of COM ports and the
// class "Ports (COM & LPT)".
constexpr GUID ComPortInterface = {0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};
constexpr GUID PortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
// The product's own name as the device reports it on the bus.
constexpr DEVPROPKEY BusReportedDeviceDesc = {
    {0x540b947e, 0x8b40, 0x45bc, {0xa8, 0xa2, 0x6a, 0x0b, 0x89, 0x4c, 0xbd, 0xa2}}, 4};
// How far up from a port its USB device is looked for: a port of FTDI's bus or an interface
// sits one level below it.
constexpr int UsbLevels = 4;

std::string Narrow(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), length, nullptr, nullptr);
  narrow.resize(static_cast<std::size_t>(length - 1));
  return narrow;
}

std::string DeviceId(DEVINST node) {
  wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
  return CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) == CR_SUCCESS ? Narrow(id) : std::string();
}

std::string RegistryText(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  wchar_t text[512] = {};
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, reinterpret_cast<BYTE*>(text),
                                         sizeof text - sizeof(wchar_t), nullptr) ||
      type != REG_SZ)
    return {};
  return Narrow(text);
}

// A property of the device with the instance id of a node: through a device list of its own,
// since the node may be any level up from the port.
std::string NodeText(const std::string& instanceId, DWORD property) {
  const HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
  if (set == INVALID_HANDLE_VALUE) return {};
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof device;
  std::string text;
  if (SetupDiOpenDeviceInfoA(set, instanceId.c_str(), nullptr, 0, &device)) text = RegistryText(set, device, property);
  SetupDiDestroyDeviceInfoList(set);
  return text;
}

std::string BusReportedName(DEVINST node) {
  wchar_t text[512] = {};
  ULONG size = sizeof text - sizeof(wchar_t);
  DEVPROPTYPE type = 0;
  if (CM_Get_DevNode_PropertyW(node, &BusReportedDeviceDesc, &type, reinterpret_cast<PBYTE>(text), &size, 0) !=
          CR_SUCCESS ||
      type != DEVPROP_TYPE_STRING)
    return {};
  return Narrow(text);
}

// The USB device a port belongs to: up from the port's node to the first that is a whole USB
// device; the ids alone where only a node below it tells them.
UsbAdapter UsbAbove(DEVINST node) {
  UsbAdapter ids;
  for (int level = 0; level < UsbLevels; ++level) {
    const std::string id = DeviceId(node);
    const InstanceIdUsb found = ParseInstanceId(id);
    if (!found.usb) break;
    if (found.wholeDevice) {
      UsbAdapter usb = found.adapter;
      usb.manufacturer = NodeText(id, SPDRP_MFG);
      usb.product = BusReportedName(node);
      return usb;
    }
    if (!ids.Known()) ids = found.adapter;
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) break;
    node = parent;
  }
  return ids;
}

// "COM7" of the device's "PortName"; empty for an LPT port and anything else.
std::string PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
  const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return {};
  wchar_t name[64] = {};
  DWORD size = sizeof name - sizeof(wchar_t);
  DWORD type = 0;
  const LSTATUS read = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return {};
  const std::optional<int> number = ComPortNumberAnyCase(Narrow(name));
  return number ? ComPortName(*number) : std::string();
}

struct ListedPort {
  std::string friendlyName;
  UsbAdapter usb;
};

// The present ports the device manager lists, by number: through the COM port interface (a
// driver that registers it) and the Ports class (one that only files its port there).
std::map<int, ListedPort> DeviceManagerPorts() {
  std::map<int, ListedPort> ports;
  const struct {
    const GUID* guid;
    DWORD flags;
  } sources[] = {{&ComPortInterface, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE}, {&PortsClass, DIGCF_PRESENT}};
  for (const auto& source : sources) {
    const HDEVINFO set = SetupDiGetClassDevsW(source.guid, nullptr, nullptr, source.flags);
    if (set == INVALID_HANDLE_VALUE) continue;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
      const std::string name = PortNameOf(set, device);
      if (name.empty()) continue;
      const int number = *ComPortNumber(name);
      if (ports.count(number) != 0) continue;
      ports[number] = {RegistryText(set, device, SPDRP_FRIENDLYNAME), UsbAbove(device.DevInst)};
    }
    SetupDiDestroyDeviceInfoList(set);
  }
  return ports;
}

}  // namespace

// A COM port that refuses access is held by another program: no user right is missing, and
// the group advice for Linux would only mislead.
bool IsPermissionDenied(std::uint32_t) { return false; }

UsbAdapter UsbAdapterOf(const std::string& device) {
  const std::optional<int> number = MapDevicePort(device);
  if (!number) return {};
  const std::map<int, ListedPort> listed = DeviceManagerPorts();
  const auto found = listed.find(*number);
  return found == listed.end() ? UsbAdapter{} : found->second.usb;
}

std::vector<SerialPortInfo> ListSerialPorts() {
  std::map<int, SerialPortInfo> present;
  for (const auto& [number, port] : DeviceManagerPorts()) {
    const std::string name = ComPortName(number);
    present[number] = {name,
                       ComPortDescription(port.friendlyName.empty() ? name : port.friendlyName, port.usb),
                       {},
                       port.usb,
                       std::nullopt};
  }
  // Wine lists no serial device at all, and a driver may name a port without a device node:
  // the system's device name says it is there.
  char systemName[1024];
  for (int n = FirstComPort; n <= LastComPort; ++n) {
    const std::string name = ComPortName(n);
    if (present.count(n) == 0 && QueryDosDeviceA(name.c_str(), systemName, sizeof systemName) != 0)
      present[n] = {name, systemName, {}, {}, std::nullopt};
  }
  std::vector<SerialPortInfo> ports;
  ports.reserve(present.size());
  for (auto& [number, info] : present) ports.push_back(std::move(info));
  // Each port by the first COMn that leads to it: its own name, or one the port map gives it.
  for (int n = FirstComPort; n <= LastComPort; ++n) {
    const std::string comName = ComPortName(n);
    const PortTarget target = ResolvePort(comName);
    const auto port = std::find_if(ports.begin(), ports.end(), [&](const SerialPortInfo& info) {
      return info.device == target.device && info.comName.empty();
    });
    const bool mapped = target.source != PortSource::System;
    if (port != ports.end()) {
      port->comName = comName;
      if (mapped) port->mapping = target;
    } else if (mapped && present.count(*ComPortNumber(target.device)) == 0) {
      // Mapped to a port that is not there, so that a wrong number shows.
      ports.push_back({target.device, "named by " + target.origin + "; not present", comName, {}, target});
    }
  }
  return ports;
}

}  // namespace kup::platform
