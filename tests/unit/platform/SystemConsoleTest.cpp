// Which device is the system's console or a login's terminal, decided from device numbers:
// the facts and the numbers are given, so that no console is ever looked at, let alone opened.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "TempDir.h"
#include "platform/linux/SystemConsole.h"

namespace kup::platform {
namespace {

namespace fs = std::filesystem;

// A /dev as the test lays it out: name -> device number.
const std::map<std::string, std::uint64_t> Devices = {
    {"/dev/console", 0x501}, {"/dev/tty", 0x500},      {"/dev/tty0", 0x400},    {"/dev/ttyS0", 0x440},
    {"/dev/ttyS1", 0x441},   {"/dev/ttyUSB0", 0xbc00}, {"/dev/pts/3", 0x88003},
};

std::optional<std::uint64_t> InDevices(const std::string& path) {
  const auto found = Devices.find(path);
  return found == Devices.end() ? std::nullopt : std::optional<std::uint64_t>(found->second);
}

struct ConsoleCase {
  const char* what;
  ConsoleFacts facts;
  std::uint64_t device;
  const char* path;  // how the port names it
  const char* role;  // "" for a port that may be used
};

TEST(SystemConsole, IsKnownByItsDeviceNumber) {
  const ConsoleFacts serverFacts{"tty0 ttyS0\n", {"pts/3"}, std::nullopt};
  const ConsoleCase cases[] = {
      {"the kernel's serial console", serverFacts, 0x440, "/dev/ttyS0", "the system's console"},
      {"the console through another name (a link, a COMn)", serverFacts, 0x440, "/dev/serial/by-path/x",
       "the system's console /dev/ttyS0"},
      {"the virtual console", serverFacts, 0x400, "/dev/tty0", "the system's console"},
      {"/dev/console itself", {"", {}, std::nullopt}, 0x501, "/dev/console", "the system's console"},
      {"another serial port of a server", serverFacts, 0x441, "/dev/ttyS1", ""},
      {"a USB adapter", serverFacts, 0xbc00, "/dev/ttyUSB0", ""},
      {"a login's terminal", {"tty0", {"ttyS1"}, std::nullopt}, 0x441, "/dev/ttyS1", "a login's terminal"},
      {"a login on a pty", serverFacts, 0x88003, "/dev/pts/3", "a login's terminal"},
      {"this program's terminal", {"", {}, 0xbc00}, 0xbc00, "/dev/ttyUSB0", "this program's own terminal"},
      {"/dev/tty", {"", {}, std::nullopt}, 0x500, "/dev/tty", "this program's own terminal"},
      {"a machine without a serial console", {"tty0\n", {}, std::nullopt}, 0x440, "/dev/ttyS0", ""},
      {"no console list at all (a container)", {"", {}, std::nullopt}, 0x440, "/dev/ttyS0", ""},
      // A name the list gives that has no device node must not match a device either.
      {"a console without a node", {"ttyS7 hvc0", {"ttyS9"}, std::nullopt}, 0x440, "/dev/ttyS0", ""},
  };
  for (const ConsoleCase& c : cases) {
    EXPECT_EQ(ConsoleRoleText(ConsoleRole(c.device, c.facts, InDevices), c.path), c.role) << c.what;
  }
}

// The device number of a real node, through a link to it, and nothing for a file: with a pty
// as the stand-in for a console.
TEST(SystemConsole, DeviceNumbersComeFromTheNodes) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string pty = ptsname(master);
  test::TempDir dir;
  const fs::path link = dir.Path() / "ttyS0";
  fs::create_symlink(pty, link);
  const fs::path file = dir.Path() / "file";
  std::ofstream(file) << "x";

  const std::optional<std::uint64_t> device = CharacterDeviceNumber(pty);
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(CharacterDeviceNumber(link.string()), device);
  EXPECT_FALSE(CharacterDeviceNumber(file.string()).has_value());
  EXPECT_FALSE(CharacterDeviceNumber((dir.Path() / "none").string()).has_value());

  // The stand-in listed as the console, by the link's name in a /dev of the test's own.
  const ConsoleFacts facts{"tty0 ttyS0", {}, std::nullopt};
  const auto inDir = [&](const std::string& path) {
    return path.rfind("/dev/", 0) == 0 ? CharacterDeviceNumber((dir.Path() / path.substr(5)).string()) : std::nullopt;
  };
  EXPECT_EQ(ConsoleRoleText(ConsoleRole(*device, facts, inDir), pty), "the system's console /dev/ttyS0");
  close(master);
}

}  // namespace
}  // namespace kup::platform
