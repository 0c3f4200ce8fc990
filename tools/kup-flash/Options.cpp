#include "Options.h"

#include <charconv>

namespace kup::flash {

const char* const UsageText =
    "Usage: kup-flash [--port PORT] [--clear-internal] [--simulate] [--quiet]\n"
    "       kup-flash --list-ports | --help | --version\n"
    "\n"
    "Loads the embedded firmware into a KORVALD or BRANTEL device over RS-232.\n"
    "Power the device when asked to.\n"
    "\n"
    "  --port PORT       COM1 to COM9, or a device path such as /dev/ttyUSB0 (default COM1).\n"
    "                    On Linux COMn is the device named by KUP_COMn, else /dev/ttyS(n-1).\n"
    "  --clear-internal  also erase the four internal memories (chips 4 to 7)\n"
    "  --simulate        update a simulated device (kup-sim) instead of a port\n"
    "  --quiet           no progress on standard error\n"
    "  --list-ports      list the serial devices present and their COMn names\n"
    "  --tick-ms MS      length of one 200 ms timer tick (for tests)\n"
    "\n"
    "Exit status:\n"
    "    0  updated (with --simulate: and the simulated device agrees); also after\n"
    "       --help, --version and --list-ports\n"
    "    1  the device did not answer or answered wrong (with --simulate: or the simulated\n"
    "       device was not updated correctly)\n"
    "    2  usage error\n"
    "    3  the port could not be opened (or the simulator could not be started)\n"
    "    4  damaged internal data: the embedded firmware failed its check\n"
    "  130  cancelled by Ctrl-C, SIGTERM or a terminal that hung up (SIGHUP); break is\n"
    "       cleared and the port closed first\n"
    "A reader of the output that goes away (kup-flash | head) does not end the update.\n"
    "Any other status is not kup-flash's own: it was killed (128 + the signal, e.g. 137).\n";

int ComPortNumber(const std::string& port) {
  if (port.size() == 4 && port.compare(0, 3, "COM") == 0 && port[3] >= '1' && port[3] <= '9') return port[3] - '0';
  return 0;
}

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    if (arg == "--port") {
      if (!value(options.port)) return false;
      if (ComPortNumber(options.port) == 0 && (options.port.empty() || options.port[0] != '/')) {
        error = "--port takes COM1 to COM9 or a device path, not '" + options.port + "'";
        return false;
      }
    } else if (arg == "--clear-internal") {
      options.clearInternal = true;
    } else if (arg == "--simulate") {
      options.simulate = true;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--list-ports") {
      options.action = Options::Action::ListPorts;
    } else if (arg == "--help" || arg == "-h") {
      options.action = Options::Action::Help;
    } else if (arg == "--version") {
      options.action = Options::Action::Version;
    } else if (arg == "--tick-ms") {
      std::string text;
      if (!value(text)) return false;
      int ms = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
      if (ec != std::errc() || end != text.data() + text.size() || ms < 1 || ms > 10000) {
        error = "--tick-ms takes 1 to 10000, not '" + text + "'";
        return false;
      }
      options.tickMs = ms;
    } else {
      error = "unknown argument '" + arg + "'";
      return false;
    }
  }
  return true;
}

}  // namespace kup::flash
