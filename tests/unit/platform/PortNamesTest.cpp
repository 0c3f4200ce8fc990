// Where COMn leads on POSIX: the environment, the user's map, the machine's map, the default.
#include "platform/PortNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "TempDir.h"

namespace kup::platform {
namespace {

// Sets or clears one environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is copied before the change, because setenv or unsetenv may invalidate the
  // pointer that getenv returned. A value of nullopt unsets the variable, while an empty string
  // leaves it set but empty.
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  // Puts back what the constructor found. Several guards in one scope are undone in reverse order,
  // so even two on the same variable would end with the first value.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  // A copy would restore the variable a second time, perhaps while another guard still relies on
  // its own value.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  // Empty when the variable was not set before; the destructor then removes it rather than leaving
  // it as an empty string.
  std::optional<std::string> old_;
};

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a caller goes on to read it. Binary mode keeps the line ends as given.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct SourceCase {
  const char* what;
  std::string name;
  std::string variable;  // empty: none touched
  std::optional<std::string> value;
  std::optional<std::string> userFile;  // nothing: no such file
  std::optional<std::string> systemFile;
  std::string device;
  PortSource source;
  std::string origin;  // "user" and "system" stand for the files' paths
};

// Each row sets up the variable and the two maps, then compares device, source and origin
// together. Without any source COMn falls to /dev/ttyS(n-1): COM3 gives /dev/ttyS2 and COM256
// gives /dev/ttyS255.
TEST(PortNames, TheFourSourcesInTheirOrder) {
  // The user's map has COM1 only, so a lookup of COM2 must go on to the machine's map although the
  // user's file exists.
  const std::string user = "COM1=/dev/serial/by-id/user-adapter\n";
  const std::string system = "COM1=/dev/ttyUSB7\nCOM2=/dev/ttyACM3\n";
  const SourceCase cases[] = {
      {"nothing names it", "COM1", "KUP_COM1", std::nullopt, std::nullopt, std::nullopt, "/dev/ttyS0",
       PortSource::Default, ""},
      {"the machine's map", "COM1", "KUP_COM1", std::nullopt, std::nullopt, system, "/dev/ttyUSB7",
       PortSource::SystemFile, "system"},
      {"the user's map before the machine's", "COM1", "KUP_COM1", std::nullopt, user, system,
       "/dev/serial/by-id/user-adapter", PortSource::UserFile, "user"},
      {"the environment before both", "COM1", "KUP_COM1", "/dev/pts/7", user, system, "/dev/pts/7",
       PortSource::Environment, "KUP_COM1"},
      {"an empty variable counts as unset", "COM1", "KUP_COM1", "", user, system, "/dev/serial/by-id/user-adapter",
       PortSource::UserFile, "user"},
      {"the user's map without this port", "COM2", "KUP_COM2", std::nullopt, user, system, "/dev/ttyACM3",
       PortSource::SystemFile, "system"},
      {"neither map has it", "COM3", "KUP_COM3", std::nullopt, user, system, "/dev/ttyS2", PortSource::Default, ""},
      {"a malformed line of the user's is passed over", "COM1", "KUP_COM1", std::nullopt, "COM1 /dev/ttyUSB0\n", system,
       "/dev/ttyUSB7", PortSource::SystemFile, "system"},
      {"an empty user's map", "COM1", "KUP_COM1", std::nullopt, "", system, "/dev/ttyUSB7", PortSource::SystemFile,
       "system"},
      {"COM256", "COM256", "KUP_COM256", std::nullopt, std::nullopt, std::nullopt, "/dev/ttyS255", PortSource::Default,
       ""},
      {"only the variable of this very number", "COM11", "KUP_COM1", "/dev/pts/9", std::nullopt, std::nullopt,
       "/dev/ttyS10", PortSource::Default, ""},
      {"KUP_COM12", "COM12", "KUP_COM12", "/dev/ttyUSB0", std::nullopt, std::nullopt, "/dev/ttyUSB0",
       PortSource::Environment, "KUP_COM12"},
      // Anything that is not COMn is a path, whatever names COMn.
      {"a path", "/dev/ttyUSB0", "KUP_COM1", "/dev/pts/1", user, system, "/dev/ttyUSB0", PortSource::Path, ""},
      {"COM0", "COM0", "KUP_COM0", "/dev/pts/1", "COM0=/dev/x\n", std::nullopt, "COM0", PortSource::Path, ""},
      {"COM257", "COM257", "KUP_COM257", "/dev/pts/1", std::nullopt, std::nullopt, "COM257", PortSource::Path, ""},
      {"COM01", "COM01", "KUP_COM1", "/dev/pts/1", user, std::nullopt, "COM01", PortSource::Path, ""},
      {"com1", "com1", "KUP_COM1", "/dev/pts/1", user, std::nullopt, "com1", PortSource::Path, ""},
      {"COM1x", "COM1x", "KUP_COM1", "/dev/pts/1", user, std::nullopt, "COM1x", PortSource::Path, ""},
      {"empty", "", "", std::nullopt, std::nullopt, std::nullopt, "", PortSource::Path, ""},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each row, so a row without a map does not find the one written for an
    // earlier row.
    test::TempDir dir;
    // Both paths are given even when no file is written there: a missing map is passed over, not
    // an error.
    const PortMapFiles files{dir / "user.conf", dir / "system.conf"};
    if (c.userFile) Write(files.user, *c.userFile);
    if (c.systemFile) Write(files.system, *c.systemFile);
    // Optional, because a row may touch no variable. emplace builds the guard in place, as it
    // cannot be copied, and it restores the environment at the end of each pass.
    std::optional<ScopedEnv> env;
    if (!c.variable.empty()) env.emplace(c.variable, c.value);
    const std::string origin = c.origin == "user" ? files.user : c.origin == "system" ? files.system : c.origin;
    // Keeps the complaint about a malformed line out of the test's output; its text is not
    // compared here. The capture must end before the next pass starts another.
    testing::internal::CaptureStderr();
    const PortTarget target = ResolvePort(c.name, files);
    testing::internal::GetCapturedStderr();
    // The outer parentheses keep the macro from taking the commas inside the braces as separators
    // of its arguments.
    EXPECT_EQ(target, (PortTarget{c.device, c.source, origin}));
  }
}

// Said once in the process's life, with its file and line, however often the map is read.
TEST(PortNames, AMalformedLineIsSaidOnce) {
  test::TempDir dir;
  // With an empty path for the machine's map, only the user's file can supply a device.
  const PortMapFiles files{dir / "ports.conf", ""};
  Write(files.user, "# two adapters\nCOM2:/dev/ttyUSB1\nCOM1=/dev/ttyUSB0\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ResolvePort("COM1", files).device, "/dev/ttyUSB0");
  EXPECT_EQ(ResolvePort("COM2", files).device, "/dev/ttyS1");
  const std::string said = testing::internal::GetCapturedStderr();
  // Only the end of the message is fixed; whatever stands before the first ": " is left open.
  EXPECT_THAT(said,
              ::testing::EndsWith(": " + files.user + ":2: not COMn=DEVICE with n from 1 to 256; line ignored\n"));
  // The check of the ending would also pass if the message came twice; one line end in all rules
  // that out.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// An absolute XDG_CONFIG_HOME comes first, then .config under HOME. With neither, the user's path
// is empty, while the machine's path stays the same throughout.
TEST(PortNames, TheUsersMapFollowsXdgConfigHome) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string user;
  };
  const Case cases[] = {
      {"/srv/cfg", "/home/op", "/srv/cfg/kup/ports.conf"},
      {std::nullopt, "/home/op", "/home/op/.config/kup/ports.conf"},
      {"", "/home/op", "/home/op/.config/kup/ports.conf"},
      // A relative XDG_CONFIG_HOME is not to be used: it would lead wherever the program starts.
      {"cfg", "/home/op", "/home/op/.config/kup/ports.conf"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    const PortMapFiles files = DefaultPortMapFiles();
    EXPECT_EQ(files.user, c.user) << c.xdg.value_or("(unset)");
    EXPECT_EQ(files.system, "/etc/kup/ports.conf");
  }
}

TEST(PortNames, OnlyACom1NamedBySomethingIsNamed) {
  test::TempDir dir;
  // These calls take no file paths, so the user's map is steered through the environment.
  ScopedEnv xdg("XDG_CONFIG_HOME", dir.Path().string());
  // Clears a value the test run may have inherited, which would otherwise name COM9.
  ScopedEnv com9("KUP_COM9", std::nullopt);
  ScopedEnv com8("KUP_COM8", "/dev/pts/4");
  std::filesystem::create_directories(dir.Path() / "kup");
  Write(dir / "kup/ports.conf", "COM7=/dev/ttyUSB0\n");
  // The machine's path is fixed and cannot be redirected, so a real map there could name COM9 and
  // upset the expectations below.
  if (std::ifstream("/etc/kup/ports.conf")) GTEST_SKIP() << "this machine has a port map of its own";
  // PortDeviceNamed tells a default from a choice: COM9 still has a device, /dev/ttyS8, but
  // nothing named it. A path counts as named and comes back unchanged.
  EXPECT_FALSE(PortDeviceNamed("COM9"));
  EXPECT_EQ(PortDevice("COM9"), "/dev/ttyS8");
  EXPECT_TRUE(PortDeviceNamed("COM8"));
  EXPECT_EQ(PortDevice("COM8"), "/dev/pts/4");
  EXPECT_TRUE(PortDeviceNamed("COM7"));
  EXPECT_EQ(PortDevice("COM7"), "/dev/ttyUSB0");
  EXPECT_TRUE(PortDeviceNamed("/dev/ttyUSB3"));
  EXPECT_EQ(PortDevice("/dev/ttyUSB3"), "/dev/ttyUSB3");
}

}  // namespace
}  // namespace kup::platform
