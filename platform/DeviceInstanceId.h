#pragma once
// What a Windows device instance id says of a USB device, and how a COM port is described
// from what Windows tells of it. Portable, so that its tests run everywhere.
#include <string>
#include <string_view>

#include "platform/SerialPorts.h"

namespace kup::platform {

// What one instance id tells.
struct InstanceIdUsb {
  bool usb = false;          // a device or interface of the USB bus, or a driver's bus below one
  bool wholeDevice = false;  // the USB device itself (not an interface, not a driver's bus)
  UsbAdapter adapter;        // vendorId, productId (four hex digits, small letters), serial
};

// "USB\VID_0403&PID_6001\A50285BI": a USB device, 0403:6001, serial A50285BI.
// "USB\VID_2341&PID_0043&MI_00\6&3A1B2C&0&0000": an interface of one (its serial is its
// device's to tell). "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000": a port of FTDI's own bus,
// ids only. A serial that holds '&' is Windows' own stand-in for a device that has none:
// no serial. Anything without VID_ and PID_ ("ACPI\PNP0501\0") is no USB device.
InstanceIdUsb ParseInstanceId(std::string_view id);

// "USB Serial Port (COM7), USB 0403:6001 FTDI FT232R USB UART, serial A50285BI": the name
// Windows shows, then the adapter where it is known.
std::string ComPortDescription(const std::string& friendlyName, const UsbAdapter& usb);

}  // namespace kup::platform
