#include "platform/linux/SystemConsole.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <utmpx.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/posix/ConsoleGuard.h"

namespace kup::platform {

namespace {

std::string FileText(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The controlling terminal of /proc/self/stat's seventh field, the kernel's encoding of a
// device number; 0 is none.
std::optional<std::uint64_t> OwnTerminal() {
  const std::string stat = FileText("/proc/self/stat");
  // The command name in parentheses may hold blanks and parentheses: the fields follow the last.
  const std::size_t end = stat.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(end + 1));
  std::string state;
  long long parent = 0;
  long long group = 0;
  long long session = 0;
  long long terminal = 0;
  if (!(fields >> state >> parent >> group >> session >> terminal) || terminal == 0) return std::nullopt;
  const auto code = static_cast<unsigned long long>(terminal);
  const unsigned major = (code >> 8) & 0xfff;
  const unsigned minor = (code & 0xff) | ((code >> 12) & 0xfff00);
  return static_cast<std::uint64_t>(makedev(major, minor));
}

std::vector<std::string> Logins() {
  // utmp is read by one caller at a time: its calls keep their place in static state.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  std::vector<std::string> lines;
  // NOLINTBEGIN(concurrency-mt-unsafe): serialised by the lock above, and nothing else here reads utmp
  setutxent();
  while (const utmpx* entry = getutxent()) {
    if (entry->ut_type != USER_PROCESS && entry->ut_type != LOGIN_PROCESS) continue;
    // A line left behind by a session that ended without its clean-up names a terminal that
    // may be anyone's now.
    if (entry->ut_pid <= 0 || (kill(entry->ut_pid, 0) != 0 && errno != EPERM)) continue;
    const std::string line(entry->ut_line, strnlen(entry->ut_line, sizeof entry->ut_line));
    if (!line.empty()) lines.push_back(line);
  }
  endutxent();
  // NOLINTEND(concurrency-mt-unsafe)
  return lines;
}

}  // namespace

ConsoleFacts MachineConsoleFacts() { return {FileText("/sys/class/tty/console/active"), Logins(), OwnTerminal()}; }

std::optional<std::uint64_t> CharacterDeviceNumber(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_rdev);
}

ConsoleMatch ConsoleRole(std::uint64_t device, const ConsoleFacts& facts,
                         const std::function<std::optional<std::uint64_t>(const std::string& path)>& deviceOf) {
  const auto is = [&](const std::string& path) { return deviceOf(path) == device; };
  if (is("/dev/console")) return {"the system's console", "/dev/console"};
  std::istringstream active(facts.active);
  for (std::string name; active >> name;) {
    if (is("/dev/" + name)) return {"the system's console", "/dev/" + name};
  }
  if (is("/dev/tty")) return {"this program's own terminal", "/dev/tty"};
  if (facts.ownTerminal == device) return {"this program's own terminal", ""};
  for (const std::string& line : facts.logins) {
    if (is("/dev/" + line)) return {"a login's terminal", "/dev/" + line};
  }
  return {};
}

std::string ConsoleRoleText(const ConsoleMatch& match, const std::string& path) {
  if (match.role.empty() || match.name.empty() || match.name == path) return match.role;
  return match.role + " " + match.name;
}

namespace posix {

std::string ConsoleRefusal(dev_t device, const std::string& path) {
  const ConsoleMatch match =
      ConsoleRole(static_cast<std::uint64_t>(device), MachineConsoleFacts(), CharacterDeviceNumber);
  if (match.role.empty()) return {};
  return path + " is " + ConsoleRoleText(match, path) +
         ", never a port: choose another one (kup-flash --port, KUP_COMn, or the port map: kup-flash --map-port "
         "COMn DEVICE)";
}

}  // namespace posix

}  // namespace kup::platform
