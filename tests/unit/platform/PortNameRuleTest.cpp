// The port name rule and the port map's text: the same on every system.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/PortMap.h"
#include "platform/PortNames.h"

namespace kup::platform {
namespace {

// One name and what the two parsers make of it; nullopt means the name is no port.
struct ComCase {
  std::string name;
  std::optional<int> exact;    // ComPortNumber
  std::optional<int> anyCase;  // ComPortNumberAnyCase
};

TEST(PortNameRule, ComNumbers) {
  const ComCase cases[] = {
      {"COM1", 1, 1},
      {"COM9", 9, 9},
      {"COM10", 10, 10},
      {"COM12", 12, 12},
      {"COM256", 256, 256},
      // Outside Windows' numbers.
      {"COM0", std::nullopt, std::nullopt},
      {"COM257", std::nullopt, std::nullopt},
      {"COM999", std::nullopt, std::nullopt},
      {"COM1000", std::nullopt, std::nullopt},
      {"COM99999999999", std::nullopt, std::nullopt},
      // Windows reads its device names without regard to case; our own names are capitals.
      {"com12", std::nullopt, 12},
      {"Com3", std::nullopt, 3},
      // A number written otherwise is no port number.
      {"COM01", std::nullopt, std::nullopt},
      {"COM001", std::nullopt, std::nullopt},
      {"COM+1", std::nullopt, std::nullopt},
      {"COM-1", std::nullopt, std::nullopt},
      {"COM 1", std::nullopt, std::nullopt},
      {"COM1x", std::nullopt, std::nullopt},
      {"COM12:", std::nullopt, std::nullopt},
      {" COM1", std::nullopt, std::nullopt},
      {"COM", std::nullopt, std::nullopt},
      {"CO", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"LPT1", std::nullopt, std::nullopt},
      {"/dev/ttyS0", std::nullopt, std::nullopt},
      {"\\\\.\\COM12", std::nullopt, std::nullopt},
  };
  // The quotes around the name in a failure message make an empty name or a leading blank visible.
  for (const ComCase& c : cases) {
    EXPECT_EQ(ComPortNumber(c.name), c.exact) << '"' << c.name << '"';
    EXPECT_EQ(ComPortNumberAnyCase(c.name), c.anyCase) << '"' << c.name << '"';
  }
  EXPECT_EQ(ComPortName(12), "COM12");
  // Name and number must convert both ways at the top of the range, where an off-by-one in the
  // limit would show.
  EXPECT_EQ(ComPortNumber(ComPortName(LastComPort)), LastComPort);
}

TEST(PortMapText, ReadsMappingsAndSaysWhichLinesItIgnores) {
  const std::string text =
      "# the station's adapters\n"
      "\n"
      "COM1=/dev/serial/by-id/usb-FTDI_FT232R_A10KX3QZ-if00-port0\n"
      "  COM2 = /dev/ttyACM0  \r\n"
      "COM3\n"
      "COM4=ttyUSB0\n"
      "com5=/dev/ttyUSB1\n"
      "COM1=/dev/ttyUSB2\n"
      "COM257=/dev/ttyUSB3\n"
      "COM6=\n"
      "COM12=/dev/$HOME/`reboot`\n"
      "\t# indented comment\n"
      "COM7=/dev/ttyUSB4";  // no line end at the end of the file
  // The path given here is only the label put before each problem; the text itself comes from the
  // string.
  const PortMap map = ReadPortMap(text, "/etc/kup/ports.conf", MapDevices::Paths);
  const std::map<int, std::string> devices = {
      {1, "/dev/serial/by-id/usb-FTDI_FT232R_A10KX3QZ-if00-port0"},
      {2, "/dev/ttyACM0"},
      // Taken as written: nothing is expanded or run.
      {12, "/dev/$HOME/`reboot`"},
      {7, "/dev/ttyUSB4"},
  };
  EXPECT_EQ(map.devices, devices);
  EXPECT_EQ(map.lines, (std::map<int, int>{{1, 3}, {2, 4}, {12, 11}, {7, 13}}));
  // In the order of the file. Comments and empty lines give no problem, and COM6 with nothing
  // after its equals sign is reported for its device, not its form.
  const std::vector<std::string> problems = {
      "/etc/kup/ports.conf:5: not COMn=DEVICE with n from 1 to 256; line ignored",
      "/etc/kup/ports.conf:6: the device is not a full path; line ignored",
      "/etc/kup/ports.conf:7: not COMn=DEVICE with n from 1 to 256; line ignored",
      "/etc/kup/ports.conf:8: COM1 is mapped on line 3 already; line ignored",
      "/etc/kup/ports.conf:9: not COMn=DEVICE with n from 1 to 256; line ignored",
      "/etc/kup/ports.conf:10: the device is not a full path; line ignored",
  };
  EXPECT_EQ(map.problems, problems);
  EXPECT_TRUE(ReadPortMap("", "f").devices.empty());
  EXPECT_TRUE(ReadPortMap("", "f").problems.empty());
}

// Windows' map names ports of the system's, however it writes them.
TEST(PortMapText, WindowsMapsNamePortsOfTheSystem) {
  const std::string text =
      "COM1=COM7\r\n"
      "COM2 = \\\\.\\com12\r\n"
      "COM3=/dev/ttyUSB0\r\n"
      "COM4=COM0\r\n"
      "COM5=\\\\.\\C:\\x\r\n"
      "COM6=COM257\r\n";
  const PortMap map = ReadPortMap(text, "C:\\Users\\op\\AppData\\Roaming\\kup\\ports.conf", MapDevices::ComPorts);
  // The device is kept as written, prefix and small letters included; it is not turned into COM12.
  EXPECT_EQ(map.devices, (std::map<int, std::string>{{1, "COM7"}, {2, "\\\\.\\com12"}}));
  ASSERT_EQ(map.problems.size(), 4u);
  EXPECT_EQ(map.problems[0],
            "C:\\Users\\op\\AppData\\Roaming\\kup\\ports.conf:3: the device is not COM1 to COM256 or \\\\.\\COMn; "
            "line ignored");
  // And a path is no port there, nor a port a path here.
  EXPECT_TRUE(ReadPortMap("COM1=COM7\n", "f", MapDevices::Paths).devices.empty());
  // An edit finds the port's line in the system's own form.
  EXPECT_EQ(EditPortMap("# a\r\nCOM1=COM7\r\nCOM2=COM8\r\n", 1, "COM9", MapDevices::ComPorts),
            "# a\r\nCOM1=COM9\nCOM2=COM8\r\n");
  // The line is found with its device in the prefixed form too, and taking out the only line
  // leaves an empty text.
  EXPECT_EQ(EditPortMap("COM1=\\\\.\\COM7\n", 1, "", MapDevices::ComPorts), "");
}

TEST(PortMapText, DeviceForms) {
  // Each device is tried under both kinds of map, and no row is accepted by both. A blank inside a
  // path is allowed, but a tab or the DEL character is not. The prefix needs both of its leading
  // backslashes: the row with one is refused.
  const struct {
    const char* device;
    bool path;
    bool comPort;
  } cases[] = {
      {"/dev/ttyUSB0", true, false}, {"/dev/a b", true, false},   {"/dev/a\tb", false, false},
      {"/dev/a\x7f", false, false},  {"ttyUSB0", false, false},   {"", false, false},
      {"COM7", false, true},         {"com256", false, true},     {"\\\\.\\COM12", false, true},
      {"\\\\.\\COM0", false, false}, {"\\.\\COM1", false, false}, {"COM1 ", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsMapDevice(c.device, MapDevices::Paths), c.path) << c.device;
    EXPECT_EQ(IsMapDevice(c.device, MapDevices::ComPorts), c.comPort) << c.device;
  }
  // The number comes out of either form, in any case of letters, and a path gives none.
  EXPECT_EQ(MapDevicePort("\\\\.\\com12"), 12);
  EXPECT_EQ(MapDevicePort("COM3"), 3);
  EXPECT_EQ(MapDevicePort("/dev/ttyS2"), std::nullopt);
}

// A map's text before and after one edit. An empty device asks for the port's lines to be taken
// out.
struct EditCase {
  const char* what;
  std::string before;
  int port;
  std::string device;
  std::string after;
};

TEST(PortMapText, EditKeepsEveryOtherLine) {
  // The last line is one the reader would ignore with a problem. An edit must still keep it, since
  // it may only touch lines of its own port.
  const std::string kept = "# adapters\nCOM2=/dev/ttyACM0\nnonsense\n";
  // The new line takes the place of the port's first line and later ones go. The reader takes the
  // first and reports the rest, so a leftover would turn into a problem. A last line without its
  // end must get one before anything is added, or the two would run together as
  // COM2=/dev/xCOM3=/dev/y. COM30 must not be taken for COM3, though it begins with the same
  // letters.
  const EditCase cases[] = {
      {"a first map", "", 3, "/dev/ttyUSB0", "COM3=/dev/ttyUSB0\n"},
      {"added at the end", kept, 3, "/dev/ttyUSB0", kept + "COM3=/dev/ttyUSB0\n"},
      {"a last line without its end", "# a\nCOM2=/dev/x", 3, "/dev/y", "# a\nCOM2=/dev/x\nCOM3=/dev/y\n"},
      {"replaced where it was", "# a\n COM3 = /dev/old \n# b\n", 3, "/dev/new", "# a\nCOM3=/dev/new\n# b\n"},
      {"a later line of the port goes", "COM3=/dev/a\n# b\nCOM3=/dev/b\n", 3, "/dev/c", "COM3=/dev/c\n# b\n"},
      {"only that port's lines", "COM30=/dev/a\nCOM3=/dev/b\n", 3, "/dev/c", "COM30=/dev/a\nCOM3=/dev/c\n"},
      {"taken out", kept + "COM3=/dev/ttyUSB0\n", 3, "", kept},
      {"taken out everywhere", "COM3=/dev/a\n# b\nCOM3=/dev/b\n", 3, "", "# b\n"},
      {"taking out what is not there", kept, 3, "", kept},
  };
  for (const EditCase& c : cases) {
    EXPECT_EQ(EditPortMap(c.before, c.port, c.device, MapDevices::Paths), c.after) << c.what;
  }
}

// The part before a NUL is what the system would open: such a line names no device at all.
TEST(PortMapText, ANulInADeviceMakesTheLineMalformed) {
  // The NUL is added as a character of its own, because a literal turned into a string would be
  // cut there. The second line shows that reading goes on after the malformed one.
  const std::string text = std::string("COM1=/dev/ttyUSB0") + '\0' + "/../ttyS0\nCOM2=/dev/ttyUSB1\n";
  const PortMap map = ReadPortMap(text, "ports.conf", MapDevices::Paths);
  EXPECT_EQ(map.devices, (std::map<int, std::string>{{2, "/dev/ttyUSB1"}}));
  EXPECT_EQ(map.problems, std::vector<std::string>{"ports.conf:1: the device holds a NUL byte; line ignored"});
}

// What the writer refuses is exactly what the reader would not give back as written.
TEST(PortMapText, ADeviceIsWrittenOnlyWhereItReadsBackAsItIs) {
  struct Case {
    std::string device;
    bool kept;
  };
  // Blanks at either end and a CR would be trimmed by the reader, so the device would come back
  // shorter. The row with a line end would, written as it is, read back as two mappings, COM3 and
  // COM2.
  const Case cases[] = {
      {"/dev/serial/by-id/usb-FTDI_FT232R_A10KX3QZ-if00-port0", true},
      {"/dev/my adapter", true},  // a blank inside is kept
      {"/dev/ttyUSB0 ", false},
      {" /dev/ttyUSB0", false},
      {"/dev/ttyUSB0\t", false},
      {"/dev/ttyUSB0\r", false},
      {"/dev/tty\nCOM2=/dev/ttyS1", false},
      {std::string("/dev/tty") + '\0' + "x", false},
  };
  for (const Case& c : cases) {
    // An empty fault means the device may be written. This check and the trip through writer and
    // reader below must agree on every row.
    EXPECT_EQ(PortMapDeviceFault(c.device).empty(), c.kept) << '\'' << c.device << '\'';
    const PortMap back = ReadPortMap(EditPortMap("", 3, c.device, MapDevices::Paths), "f", MapDevices::Paths);
    // The count comes first because at() throws for a missing port. The size check catches a
    // device that brings in a second mapping.
    const bool same = back.devices.count(3) == 1 && back.devices.at(3) == c.device && back.devices.size() == 1;
    EXPECT_EQ(same, c.kept) << '\'' << c.device << '\'';
  }
}

}  // namespace
}  // namespace kup::platform
