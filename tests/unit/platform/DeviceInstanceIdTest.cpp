// What Windows' device instance ids say of a USB adapter, and the description of a COM port.
#include <gtest/gtest.h>

#include "platform/DeviceInstanceId.h"

namespace kup::platform {
namespace {

struct IdCase {
  const char* id;
  bool usb;
  bool wholeDevice;
  const char* vendorId;
  const char* productId;
  const char* serial;
};

TEST(DeviceInstanceId, GivesTheIdsAndTheSerial) {
  const IdCase cases[] = {
      // An FTDI adapter's USB device and the port on FTDI's own bus below it.
      {"USB\\VID_0403&PID_6001\\A50285BI", true, true, "0403", "6001", "A50285BI"},
      {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", true, false, "0403", "6001", ""},
      // Hex digits in capitals come in small letters, as Linux gives them.
      {"USB\\VID_10C4&PID_EA60\\0001", true, true, "10c4", "ea60", "0001"},
      {"usb\\vid_2341&pid_0043\\75735323", true, true, "2341", "0043", "75735323"},
      // An interface of a composite device: its serial is the device's, a level up.
      {"USB\\VID_2341&PID_8036&MI_00\\6&3A1B2C&0&0000", true, false, "2341", "8036", ""},
      // A device without a serial number: Windows' stand-in is no serial.
      {"USB\\VID_1A86&PID_7523\\5&2B1A7F3&0&2", true, true, "1a86", "7523", ""},
      {"USB\\VID_1A86&PID_7523", true, true, "1a86", "7523", ""},
      // Not USB at all, or not ids.
      {"ACPI\\PNP0501\\0", false, false, "", "", ""},
      {"ROOT\\PORTS\\0000", false, false, "", "", ""},
      {"USB\\ROOT_HUB30\\4&1C2A3B&0&0", false, false, "", "", ""},
      {"USB\\VID_040&PID_6001\\X", false, false, "", "", ""},
      {"USB\\VID_04G3&PID_6001\\X", false, false, "", "", ""},
      {"USB\\VID_0403\\X", false, false, "", "", ""},
      {"", false, false, "", "", ""},
      {"USB", false, false, "", "", ""},
  };
  for (const IdCase& c : cases) {
    const InstanceIdUsb found = ParseInstanceId(c.id);
    EXPECT_EQ(found.usb, c.usb) << c.id;
    EXPECT_EQ(found.wholeDevice, c.wholeDevice) << c.id;
    EXPECT_EQ(found.adapter.vendorId, c.vendorId) << c.id;
    EXPECT_EQ(found.adapter.productId, c.productId) << c.id;
    EXPECT_EQ(found.adapter.serial, c.serial) << c.id;
  }
}

TEST(DeviceInstanceId, DescriptionIsTheNameThenTheAdapter) {
  const UsbAdapter ftdi{"0403", "6001", "FTDI", "FT232R USB UART", "A50285BI"};
  EXPECT_EQ(ComPortDescription("USB Serial Port (COM7)", ftdi),
            "USB Serial Port (COM7), USB 0403:6001 FTDI FT232R USB UART, serial A50285BI");
  EXPECT_EQ(ComPortDescription("USB-SERIAL CH340 (COM4)", {"1a86", "7523", "", "", ""}),
            "USB-SERIAL CH340 (COM4), USB 1a86:7523");
  EXPECT_EQ(ComPortDescription("Communications Port (COM1)", {}), "Communications Port (COM1)");
}

}  // namespace
}  // namespace kup::platform
