// The ports Windows knows, read with the real SetupAPI and configuration manager calls under
// Wine: the prefix's own ports (which Wine's device manager does not list: the system's device
// names do), and ports of the Ports class that the test registers itself, one a USB device
// with its serial number, one a port of FTDI's bus below nothing USB, as far as Wine answers.
// Each registered device is removed again, also one a killed run left behind.
#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/SerialPorts.h"

namespace kup::platform {
namespace {

constexpr GUID PortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

struct TestDevice {
  const wchar_t* instanceId;
  const wchar_t* portName;
  const wchar_t* friendlyName;
  const wchar_t* manufacturer;
};

// Past every port of the prefix and of the machine: COM200 and COM201.
const TestDevice Devices[] = {
    {L"USB\\VID_0403&PID_6001\\KUPTEST1", L"COM200", L"USB Serial Port (COM200)", L"FTDI"},
    {L"FTDIBUS\\VID_0403+PID_6015+KUPTEST2A\\0000", L"COM201", L"USB Serial Port (COM201)", L"FTDI"},
};

void RemoveDevice(const wchar_t* instanceId) {
  const HDEVINFO set = SetupDiCreateDeviceInfoList(&PortsClass, nullptr);
  if (set == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof device;
  if (SetupDiOpenDeviceInfoW(set, instanceId, nullptr, 0, &device)) SetupDiRemoveDevice(set, &device);
  SetupDiDestroyDeviceInfoList(set);
}

bool SetText(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property, const wchar_t* text) {
  return SetupDiSetDeviceRegistryPropertyW(set, &device, property, reinterpret_cast<const BYTE*>(text),
                                           static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t))) != FALSE;
}

// A device of the Ports class as a driver's installation leaves it: registered, its names
// set, and "PortName" in its device key.
::testing::AssertionResult AddDevice(const TestDevice& d) {
  RemoveDevice(d.instanceId);
  const HDEVINFO set = SetupDiCreateDeviceInfoList(&PortsClass, nullptr);
  if (set == INVALID_HANDLE_VALUE) return ::testing::AssertionFailure() << "no device list: " << GetLastError();
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof device;
  std::string failed;
  if (!SetupDiCreateDeviceInfoW(set, d.instanceId, &PortsClass, d.friendlyName, nullptr, 0, &device)) {
    failed = "SetupDiCreateDeviceInfoW";
  } else if (!SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr)) {
    failed = "SetupDiRegisterDeviceInfo";
  } else if (!SetText(set, device, SPDRP_FRIENDLYNAME, d.friendlyName) ||
             !SetText(set, device, SPDRP_MFG, d.manufacturer)) {
    failed = "SetupDiSetDeviceRegistryPropertyW";
  } else {
    const HKEY key = SetupDiCreateDevRegKeyW(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
    if (key == INVALID_HANDLE_VALUE) {
      failed = "SetupDiCreateDevRegKeyW";
    } else {
      if (RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(d.portName),
                         static_cast<DWORD>((wcslen(d.portName) + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
        failed = "RegSetValueExW";
      RegCloseKey(key);
    }
  }
  const DWORD code = GetLastError();
  SetupDiDestroyDeviceInfoList(set);
  if (failed.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << failed << " failed: " << code;
}

const SerialPortInfo* Find(const std::vector<SerialPortInfo>& ports, const std::string& device) {
  const auto found =
      std::find_if(ports.begin(), ports.end(), [&](const SerialPortInfo& p) { return p.device == device; });
  return found == ports.end() ? nullptr : &*found;
}

std::string Shown(const std::vector<SerialPortInfo>& ports) {
  std::string text;
  for (const SerialPortInfo& p : ports) text += p.comName + " " + p.device + " " + p.description + "\n";
  return text;
}

// Wine's device manager lists no serial port of its own: the prefix's ports come from the
// system's device names, as before.
TEST(SetupApiPorts, ThePrefixsPortsComeFromTheDeviceNames) {
  const std::vector<SerialPortInfo> ports = ListSerialPorts();
  for (const char* name : {"COM1", "COM2", "COM12"}) {
    const SerialPortInfo* port = Find(ports, name);
    ASSERT_NE(port, nullptr) << name << " missing:\n" << Shown(ports);
    EXPECT_EQ(port->comName, name);
    EXPECT_EQ(port->description.rfind("\\Device\\", 0), 0u) << port->description;
    EXPECT_FALSE(port->usb.Known());
  }
}

TEST(SetupApiPorts, TheDeviceManagersPortsComeWithTheirNamesAndAdapters) {
  for (const TestDevice& d : Devices) ASSERT_TRUE(AddDevice(d));
  const std::vector<SerialPortInfo> ports = ListSerialPorts();
  for (const TestDevice& d : Devices) RemoveDevice(d.instanceId);

  const SerialPortInfo* usb = Find(ports, "COM200");
  ASSERT_NE(usb, nullptr) << Shown(ports);
  EXPECT_EQ(usb->comName, "COM200");
  EXPECT_EQ(usb->usb.vendorId, "0403");
  EXPECT_EQ(usb->usb.productId, "6001");
  EXPECT_EQ(usb->usb.serial, "KUPTEST1");
  EXPECT_EQ(usb->usb.manufacturer, "FTDI");
  EXPECT_EQ(usb->description.rfind("USB Serial Port (COM200), USB 0403:6001 FTDI", 0), 0u) << usb->description;

  // FTDI's bus tells the ids; the USB device above it, with the serial, Wine does not have.
  const SerialPortInfo* ftdiBus = Find(ports, "COM201");
  ASSERT_NE(ftdiBus, nullptr) << Shown(ports);
  EXPECT_EQ(ftdiBus->usb.vendorId, "0403");
  EXPECT_EQ(ftdiBus->usb.productId, "6015");
  EXPECT_EQ(ftdiBus->usb.serial, "");
  EXPECT_EQ(ftdiBus->description, "USB Serial Port (COM201), USB 0403:6015");

  // Gone again with its device.
  EXPECT_EQ(Find(ListSerialPorts(), "COM200"), nullptr);
}

TEST(SetupApiPorts, TheReportsAdapterIsThePorts) {
  ASSERT_TRUE(AddDevice(Devices[0]));
  const UsbAdapter named = UsbAdapterOf("COM200");
  const UsbAdapter deviceSpace = UsbAdapterOf("\\\\.\\com200");
  const UsbAdapter other = UsbAdapterOf("COM1");
  RemoveDevice(Devices[0].instanceId);
  EXPECT_EQ(named.vendorId, "0403");
  EXPECT_EQ(named.serial, "KUPTEST1");
  EXPECT_EQ(deviceSpace.serial, "KUPTEST1");
  EXPECT_FALSE(other.Known());
}

}  // namespace
}  // namespace kup::platform
