// A tty's USB adapter read from a sysfs laid out in a temporary folder as Linux lays it out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "TempDir.h"
#include "platform/linux/UsbSysfs.h"

namespace kup::platform {
namespace {

namespace fs = std::filesystem;

// Builds a small sysfs tree in a temporary folder and checks what UsbAdapterInSysfs reads from it
// for each tty name. Attribute files go under devices, and each tty gets a folder under class/tty
// whose device link leads into that tree. The whole tree has to stand before the lookups start,
// since one table of cases then runs against it, covering full, partial and absent adapters.
void Write(const fs::path& file, const std::string& line) {
  fs::create_directories(file.parent_path());
  // The line break has to be gone from what the lookup returns: the expected values below carry
  // none.
  std::ofstream(file) << line << "\n";
}

// devices/<usbDevice>/<interface>/<tty>, with class/tty/<tty>/device linking to it.
void AddTty(const fs::path& root, const std::string& tty, const fs::path& deviceDir) {
  fs::create_directories(root / "devices" / deviceDir);
  fs::create_directories(root / "class/tty" / tty);
  // The target starts with root, so root must be absolute; a relative target would be resolved
  // from the link's own folder.
  fs::create_directory_symlink(root / "devices" / deviceDir, root / "class/tty" / tty / "device");
}

TEST(UsbSysfs, TheAdapterIsTheFirstFolderUpWithAVendor) {
  test::TempDir dir;
  const fs::path root = dir.Path();
  const fs::path ftdi = "pci0000:00/usb1/1-2";
  for (const auto& [file, value] : std::map<std::string, std::string>{{"idVendor", "0403"},
                                                                      {"idProduct", "6001"},
                                                                      {"manufacturer", "FTDI"},
                                                                      {"product", "FT232R USB UART"},
                                                                      {"serial", "A10KX3QZ"}}) {
    Write(root / "devices" / ftdi / file, value);
  }
  // The link ends two folders below the one holding idVendor, so the lookup has to climb from
  // ttyUSB0 past 1-2:1.0 to 1-2.
  AddTty(root, "ttyUSB0", ftdi / "1-2:1.0/ttyUSB0");
  // A CH340 tells no serial number and no manufacturer.
  const fs::path ch340 = "pci0000:00/usb1/1-3";
  Write(root / "devices" / ch340 / "idVendor", "1a86");
  Write(root / "devices" / ch340 / "idProduct", "7523");
  Write(root / "devices" / ch340 / "product", "USB Serial");
  AddTty(root, "ttyUSB1", ch340 / "1-3:1.0/ttyUSB1");
  AddTty(root, "ttyS4", "platform/serial8250/tty/ttyS4");
  fs::create_directories(root / "class/tty/pts0");  // no device at all

  struct Case {
    const char* tty;
    UsbAdapter expected;
  };
  const Case cases[] = {
      {"ttyUSB0", {"0403", "6001", "FTDI", "FT232R USB UART", "A10KX3QZ"}},
      {"ttyUSB1", {"1a86", "7523", "", "USB Serial", ""}},
      {"ttyS4", {}},
      {"pts0", {}},
      {"ttyUSB9", {}},
  };
  for (const Case& c : cases) {
    const UsbAdapter usb = UsbAdapterInSysfs((root / "class/tty").string(), c.tty);
    EXPECT_EQ(usb.vendorId, c.expected.vendorId) << c.tty;
    EXPECT_EQ(usb.productId, c.expected.productId) << c.tty;
    EXPECT_EQ(usb.manufacturer, c.expected.manufacturer) << c.tty;
    EXPECT_EQ(usb.product, c.expected.product) << c.tty;
    EXPECT_EQ(usb.serial, c.expected.serial) << c.tty;
    // The vendor id alone decides: ttyUSB1 must be known although its manufacturer and serial are
    // empty.
    EXPECT_EQ(usb.Known(), !c.expected.vendorId.empty()) << c.tty;
  }
}

}  // namespace
}  // namespace kup::platform
