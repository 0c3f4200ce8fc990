// Which device kup-flash opens for a port: COM1 to COM256, a device path as it is, and the
// user's port map written by --map-port and read back by --list-ports and the update.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "ShippedImage.h"
#include "Spawn.h"
#include "TempDir.h"

namespace kup::test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The log of a complete update, as kup-flash writes it to standard output.
std::string SuccessText() {
  std::string text;
  for (const std::string& line : SuccessfulLog()) text += line + "\n";
  return text;
}

// A kup-sim that expects the shipped image, on a pty of its own.
struct MappedDevice {
  Spawn sim{KUP_SIM, {"--power-delay", "50", "--expect-image", KUP_IMAGE}};
  std::string port = sim.ReadLine();
  bool UpdatedCorrectly() {
    return sim.Wait(std::chrono::seconds(10)) == 0 && sim.err.find("verdict: good") != std::string::npos;
  }
};

// What names COM1 leads nowhere: the path given is opened as it is, not through COM1.
TEST(KupFlashPorts, ADevicePathIsOpenedAsItIs) {
  TempDir config;
  Write(config / "kup/ports.conf", "COM1=/nonexistent/map-com1\n");
  MappedDevice device;
  const Ran flash = RunToEnd(KUP_FLASH, {"--quiet", "--port", device.port},
                             {{"KUP_COM1", "/nonexistent/env-com1"}, {"XDG_CONFIG_HOME", config.Path().string()}});
  EXPECT_EQ(flash.code, 0) << flash.err;
  EXPECT_EQ(flash.out, SuccessText());
  EXPECT_EQ(flash.err, "");
  EXPECT_TRUE(device.UpdatedCorrectly()) << device.sim.err;
}

TEST(KupFlashPorts, EveryComPortWindowsCanHave) {
  MappedDevice device;
  const Ran com12 = RunToEnd(KUP_FLASH, {"--quiet", "--port", "COM12"}, {{"KUP_COM12", device.port}});
  EXPECT_EQ(com12.code, 0) << com12.err;
  EXPECT_EQ(com12.out, SuccessText());
  EXPECT_TRUE(device.UpdatedCorrectly()) << device.sim.err;

  const Ran com256 = RunToEnd(KUP_FLASH, {"--quiet", "--port", "COM256"}, {{"KUP_COM256", "/nonexistent/tty256"}});
  EXPECT_EQ(com256.code, 3);
  EXPECT_EQ(com256.err, "Fehler: COM256 (/nonexistent/tty256): No such file or directory\n");

  const Ran com257 = RunToEnd(KUP_FLASH, {"--port", "COM257"});
  EXPECT_EQ(com257.code, 2);
  EXPECT_THAT(com257.err,
              ::testing::StartsWith("kup-flash: --port takes COM1 to COM256 or a device path, not 'COM257'\nTry"));
}

// A map to a login's terminal (here kup-flash's own, a pty made its controlling terminal as a
// login's is) would be refused at every update: --map-port refuses it (status 2), writing nothing.
TEST(KupFlashPorts, MapPortRefusesALoginsTerminal) {
  if (access("/usr/bin/setsid", X_OK) != 0) GTEST_SKIP() << "no setsid to give kup-flash a terminal";
  TempDir config;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string line = ptsname(master);
  const Ran map =
      RunToEnd("/bin/sh", {"-c", "exec /usr/bin/setsid --ctty \"$0\" --map-port COM3 \"$1\" <\"$1\"", KUP_FLASH, line},
               {{"XDG_CONFIG_HOME", config.Path().string()}}, std::chrono::seconds(20));
  close(master);
  EXPECT_EQ(map.code, 2) << map.err;
  EXPECT_EQ(map.err, "kup-flash: " + line + " is this program's own terminal, never a port\n");
  EXPECT_FALSE(std::filesystem::exists(config / "kup/ports.conf"));
}

// The user's map: written by --map-port beside what was there, shown by --list-ports, used by
// the update without any KUP_COMn, and taken out again by --unmap-port.
TEST(KupFlashPorts, MapPortListPortsUpdateUnmapPort) {
  unsetenv("KUP_COM3");
  unsetenv("KUP_COM2");
  TempDir config;
  const std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", config.Path().string()}};
  const std::string file = config / "kup/ports.conf";
  const std::string before = "# station 4\nCOM2=/nonexistent/ttyACM9\n";
  Write(file, before);
  MappedDevice device;

  const Ran map = RunToEnd(KUP_FLASH, {"--map-port", "COM3", device.port}, env);
  EXPECT_EQ(map.code, 0) << map.err;
  EXPECT_EQ(map.err, "");
  EXPECT_EQ(Read(file), before + "COM3=" + device.port + "\n");
  // The new file took the old one's place: nothing else is left in the folder but the lock
  // file that edits at once take turns on.
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(config / "kup")) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"ports.conf", "ports.conf.lock"}));

  const Ran list = RunToEnd(KUP_FLASH, {"--list-ports"}, env);
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_THAT(list.out, HasSubstr("[COM3=" + device.port + " from the user file " + file + "]\n"));
  // A mapped device that is not there is shown, so that a wrong name is found.
  EXPECT_THAT(list.out,
              HasSubstr("COM2  /nonexistent/ttyACM9 named by " + file + "; not present  [COM2=/nonexistent/ttyACM9 "));

  const Ran listJson = RunToEnd(KUP_FLASH, {"--list-ports", "--json"}, env);
  ASSERT_EQ(listJson.code, 0) << listJson.err;
  const json ports = json::parse(listJson.out);
  const auto com3 = std::find_if(ports.begin(), ports.end(), [](const json& p) { return p.at("comName") == "COM3"; });
  ASSERT_NE(com3, ports.end()) << listJson.out;
  EXPECT_EQ(com3->at("device"), device.port);
  EXPECT_EQ(com3->at("mapping"), json({{"device", device.port}, {"source", "user file"}, {"from", file}}));

  const Ran flash = RunToEnd(KUP_FLASH, {"--quiet", "--port", "COM3"}, env);
  EXPECT_EQ(flash.code, 0) << flash.err;
  EXPECT_EQ(flash.out, SuccessText());
  EXPECT_EQ(flash.err, "") << "a mapped COM3 needs no note on its device";
  EXPECT_TRUE(device.UpdatedCorrectly()) << device.sim.err;

  const Ran unmap = RunToEnd(KUP_FLASH, {"--unmap-port", "COM3"}, env);
  EXPECT_EQ(unmap.code, 0) << unmap.err;
  EXPECT_EQ(Read(file), before);
}

TEST(KupFlashPorts, MapPortRefusesWhatIsNoCharacterDevice) {
  TempDir config;
  const std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", config.Path().string()}};
  const std::string file = config / "kup/ports.conf";
  const std::string regular = config / "not-a-tty";
  Write(regular, "");
  const std::pair<std::string, std::string> cases[] = {
      {regular, "Inappropriate ioctl for device"},
      {config / "missing", "No such file or directory"},
      {config.Path().string(), "Inappropriate ioctl for device"},
  };
  for (const auto& [device, text] : cases) {
    const Ran map = RunToEnd(KUP_FLASH, {"--map-port", "COM3", device}, env);
    EXPECT_EQ(map.code, 2) << device;
    EXPECT_EQ(map.err, "kup-flash: " + device + ": " + text + "\n");
    EXPECT_FALSE(std::filesystem::exists(file)) << device;
  }
}

// Said once with its file and line, though the port is looked up more than once in the run.
TEST(KupFlashPorts, AMalformedLineIsSaidOnceAndPassedOver) {
  unsetenv("KUP_COM3");
  TempDir config;
  const std::string file = config / "kup/ports.conf";
  MappedDevice device;
  Write(file, "COM3 =\nCOM3=" + device.port + "\n");
  const Ran flash = RunToEnd(KUP_FLASH, {"--quiet", "--port", "COM3"}, {{"XDG_CONFIG_HOME", config.Path().string()}});
  EXPECT_EQ(flash.code, 0) << flash.err;
  EXPECT_EQ(flash.err, "kup-flash: " + file + ":1: the device is not a full path; line ignored\n");
  EXPECT_TRUE(device.UpdatedCorrectly()) << device.sim.err;
}

// Edits at once take turns: every process's line is in the map at the end, and every other
// line is kept.
TEST(KupFlashPorts, MapPortsAtOnceKeepEveryLine) {
  TempDir config;
  const std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", config.Path().string()}};
  const std::string file = config / "kup/ports.conf";
  Write(file, "# kept\n");
  constexpr int Ports = 24;
  std::vector<std::unique_ptr<Spawn>> maps;
  for (int n = 1; n <= Ports; ++n) {
    maps.push_back(std::make_unique<Spawn>(
        KUP_FLASH, std::vector<std::string>{"--map-port", "COM" + std::to_string(n), "/dev/null"}, env));
  }
  for (auto& map : maps) EXPECT_EQ(map->Wait(), 0) << map->err;
  const std::string text = Read(file);
  EXPECT_THAT(text, ::testing::StartsWith("# kept\n"));
  for (int n = 1; n <= Ports; ++n) EXPECT_THAT(text, HasSubstr("\nCOM" + std::to_string(n) + "=/dev/null\n"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), Ports + 1) << text;
}

// A map that is no regular file is said once and read as no map: nothing waits on a FIFO,
// nothing gives up on a folder; an edit leaves it in place and says why.
TEST(KupFlashPorts, AMapThatIsNoRegularFileIsSaidAndPassedOver) {
  unsetenv("KUP_COM3");
  struct Case {
    const char* what;
    void (*make)(const std::string& file);
    std::string said;
  };
  const Case cases[] = {
      {"a folder", [](const std::string& file) { std::filesystem::create_directories(file); },
       "a folder, not a regular file"},
      {"a FIFO", [](const std::string& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
       "a FIFO, not a regular file"},
      {"a link to a character device",
       [](const std::string& file) { std::filesystem::create_symlink("/dev/null", file); },
       "a character device, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir config;
    const std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", config.Path().string()}};
    const std::string file = config / "kup/ports.conf";
    std::filesystem::create_directories(config / "kup");
    c.make(file);
    const std::string problem = "kup-flash: " + file + ": " + c.said + "; not read\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--list-ports"}, {"--list-ports", "--json"}}) {
      const Ran list = RunToEnd(KUP_FLASH, args, env, std::chrono::seconds(10));
      EXPECT_EQ(list.code, 0) << list.err;
      EXPECT_EQ(list.err, problem);
    }

    const Ran map = RunToEnd(KUP_FLASH, {"--map-port", "COM3", "/dev/null"}, env, std::chrono::seconds(20));
    EXPECT_EQ(map.code, 1);
    EXPECT_EQ(map.err, "kup-flash: " + file + ": " + c.said + "\n");
    EXPECT_FALSE(std::filesystem::is_regular_file(file));
  }
}

// A device the system cannot even look up (a name longer than a file name may be) is a port
// that is not there: listed as such, and an update of it fails to open with the system's text.
TEST(KupFlashPorts, ADeviceNameTooLongForTheSystemIsNotThere) {
  unsetenv("KUP_COM3");
  TempDir config;
  const std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", config.Path().string()}};
  const std::string device = config / std::string(300, 'a');
  Write(config / "kup/ports.conf", "COM3=" + device + "\n");

  const Ran list = RunToEnd(KUP_FLASH, {"--list-ports"}, env);
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_THAT(list.out, HasSubstr("COM3  " + device + " named by " + config / "kup/ports.conf" + "; not present"));
  EXPECT_EQ(list.err, "");
  const Ran listJson = RunToEnd(KUP_FLASH, {"--list-ports", "--json"}, env);
  EXPECT_EQ(listJson.code, 0) << listJson.err;
  EXPECT_THAT(listJson.out, HasSubstr(device));

  const Ran flash = RunToEnd(KUP_FLASH, {"--quiet", "--port", "COM3"}, env);
  EXPECT_EQ(flash.code, 3);
  EXPECT_EQ(flash.err, "Fehler: COM3 (" + device + "): File name too long\n");
}

// A device a map line would not give back as written is refused before anything is touched:
// the reader trims blanks at its ends, and a NUL in a line ends the name the system opens.
TEST(KupFlashPorts, ADeviceTheMapCannotKeepIsRefusedAndNeverRead) {
  TempDir config;
  const std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", config.Path().string()}};
  const std::string file = config / "kup/ports.conf";
  for (const std::string device : {"/dev/null ", " /dev/null", "/dev/null  "}) {
    const Ran map = RunToEnd(KUP_FLASH, {"--map-port", "COM2", device}, env);
    EXPECT_EQ(map.code, 2) << '\'' << device << '\'';
    EXPECT_THAT(map.err, ::testing::StartsWith("kup-flash: --map-port takes the device's name without blanks at its "
                                               "start or end (a port map line does not keep them), not '" +
                                               device + "'\n"));
    EXPECT_FALSE(std::filesystem::exists(file));
  }

  unsetenv("KUP_COM3");
  Write(file, std::string("COM3=/dev/null") + '\0' + "/../tty\n");
  const Ran list = RunToEnd(KUP_FLASH, {"--list-ports", "--json"}, env);
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.err, "kup-flash: " + file + ":1: the device holds a NUL byte; line ignored\n");
  EXPECT_THAT(list.out, ::testing::Not(HasSubstr("\\u0000")));
  EXPECT_THAT(list.out, ::testing::Not(HasSubstr("\"COM3\"")));
}

}  // namespace
}  // namespace kup::test
