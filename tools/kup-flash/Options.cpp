#include "Options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>

#include "platform/PortNames.h"
#include "update/ChipMaskText.h"

namespace kup::flash {

const char* const UsageText =
    "Usage: kup-flash [--port PORT]... [--image FILE [--chip-mask MASK]] [OPTION]...\n"
    "  or:  kup-flash --simulate [N] [OPTION]...\n"
    "  or:  kup-flash --list-ports [--json] | --help | --version\n"
    "  or:  kup-flash --map-port COMn DEVICE | --unmap-port COMn\n"
    "\n"
    "Loads the firmware into KORVALD or BRANTEL devices over RS-232.\n"
    "Power the devices when asked to.\n"
    "\n"
    "  --port PORT       COM1 to COM256, or a device path such as /dev/ttyUSB0 (default COM1).\n"
    "                    On Linux COMn is the device named by KUP_COMn, else by the user's\n"
    "                    ~/.config/kup/ports.conf, else by /etc/kup/ports.conf, else\n"
    "                    /dev/ttyS(n-1).\n"
    "                    Given more than once, every port is updated at the same time, each\n"
    "                    by a process of its own that is handed the image checked; progress,\n"
    "                    log lines and errors go to standard error, each led by its port, and\n"
    "                    at the end a table on standard output gives every port's device,\n"
    "                    result, records acknowledged, seconds and, for a failure, why. Two\n"
    "                    names of one device are a usage error.\n"
    "  --clear-internal  also erase the four internal memories (chips 4 to 7)\n"
    "  --image FILE      the image to load instead of the embedded one: a table as\n"
    "                    kup-mkimage writes it, or an Intel HEX file with --chip-mask.\n"
    "                    It is checked whole before any port is opened.\n"
    "  --chip-mask MASK  with a HEX image: the chips to erase, bit n for chip n (1 to 7);\n"
    "                    decimal or 0x-hex, 0 to 255\n"
    "  --report FILE     after each port's update, append one line to FILE (JSON Lines,\n"
    "                    one write, so that processes sharing FILE never mix lines):\n"
    "                    start (UTC), seconds, host, port, device, usb (vendorId,\n"
    "                    productId, manufacturer, product, serial; null where unknown,\n"
    "                    always on Windows), image (embedded, path, sha256, blockRecords,\n"
    "                    chipMask), chipsErased, recordsAcknowledged, exitStatus, result,\n"
    "                    message. With several ports every port gets its line, also one\n"
    "                    that was not started or ended without a result. FILE must not be\n"
    "                    the image or a port; a FIFO nobody reads is a failed write (5).\n"
    "  --simulate [N]    update N simulated devices (kup-sim; default 1) instead of ports,\n"
    "                    more than one at the same time as with several ports\n"
    "  --quiet           no progress on standard error\n"
    "  --list-ports      list the serial devices present and their COMn names, and for\n"
    "                    COM1 to COM9 what they stand for and from where\n"
    "  --json            with --list-ports: a JSON array on standard output, an object per\n"
    "                    port: device, comName (null for none), description, usb, mapping\n"
    "                    (device, source, from; null for none)\n"
    "  --map-port COMn DEVICE\n"
    "                    Linux: make COMn stand for DEVICE, a character device (best a\n"
    "                    stable name from /dev/serial/by-id), in ~/.config/kup/ports.conf\n"
    "  --unmap-port COMn Linux: take COMn out of ~/.config/kup/ports.conf\n"
    "  --tick-ms MS      length of one 200 ms timer tick (for tests)\n"
    "\n"
    "Exit status (with several ports: 0 when every one was updated, else the status of the\n"
    "first port, in the order given, that was not):\n"
    "    0  updated (with --simulate: and the simulated device agrees); also after\n"
    "       --help, --version, --list-ports, and --map-port or --unmap-port done\n"
    "    1  the device did not answer or answered wrong (with --simulate: or the simulated\n"
    "       device was not updated correctly)\n"
    "       (with --map-port or --unmap-port: the port map could not be written)\n"
    "    2  usage error (with --map-port: also a DEVICE that is no character device)\n"
    "    3  the port could not be opened (or the simulator could not be started)\n"
    "    4  damaged data: the embedded firmware or the --image file failed its check,\n"
    "       or the --image file cannot be read; nothing was sent\n"
    "    5  updated, but the --report line could not be written (a failed update keeps\n"
    "       its own status)\n"
    "  130  cancelled by Ctrl-C, SIGTERM or a terminal that hung up (SIGHUP); break is\n"
    "       cleared and the port closed first (with several ports: on every one)\n"
    "A reader of the output that goes away (kup-flash | head) does not end the update.\n"
    "Any other status is not kup-flash's own: it was killed (128 + the signal, e.g. 137).\n";

namespace {

// The most simulated devices one command starts: each is a kup-sim and a kup-flash.
constexpr int MaxSimulated = 64;

bool ParseNumber(const std::string& text, int low, int high, int& out) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return false;
  out = value;
  return true;
}

// --map-port COMn DEVICE or --unmap-port COMn, alone.
bool ParsePortMapping(const CLI::App& app, const CLI::Option* map, const std::vector<std::string>& mapPort,
                      const CLI::Option* unmap, const std::vector<std::string>& unmapPort, Options& options,
                      std::string& error) {
  const CLI::Option* given = map->count() > 0 ? map : unmap;
  for (const CLI::Option* other : app.get_options()) {
    if (other != given && other->count() > 0) {
      error = given->get_name() + " takes no other option";
      return false;
    }
  }
  const std::vector<std::string>& values = given == map ? mapPort : unmapPort;
  const std::size_t wanted = given == map ? 2 : 1;
  if (values.size() != wanted || values.front().empty()) {
    error = given == map ? "--map-port needs a port and a device" : "--unmap-port needs a port";
    return false;
  }
  const std::optional<int> number = platform::ComPortNumber(values.front());
  if (!number) {
    error = given->get_name() + " takes COM1 to COM256, not '" + values.front() + "'";
    return false;
  }
  options.mapPort = *number;
  options.action = Options::Action::UnmapPort;
  if (given == map) {
    options.mapDevice = values.back();
    if (options.mapDevice.empty() || options.mapDevice.front() != '/' ||
        std::any_of(options.mapDevice.begin(), options.mapDevice.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
      error = "--map-port takes a full device path, such as /dev/serial/by-id/..., not '" + options.mapDevice + "'";
      return false;
    }
    options.action = Options::Action::MapPort;
  }
  return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  CLI::App app;
  app.set_help_flag();  // our own text, not CLI11's
  app.allow_extras();   // reported below in our words
  // Our options are all --name; a value such as /dev/ttyUSB0 is no Windows-style /option.
  app.allow_windows_style_options(false);
  bool help = false, version = false, listPorts = false;
  std::string tickMs, simulate, chipMask;
  // Options that take a value accept none at parse time, so that a missing one is reported
  // as such rather than as CLI11's own message.
  auto* port =
      app.add_option("--port", options.ports)->expected(0, 1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag("--clear-internal", options.clearInternal);
  auto* simulateOption = app.add_option("--simulate", simulate)->expected(0, 1);
  app.add_flag("--quiet", options.quiet);
  auto* image = app.add_option("--image", options.image)->expected(0, 1);
  auto* chipMaskOption = app.add_option("--chip-mask", chipMask)->expected(0, 1);
  auto* report = app.add_option("--report", options.report)->expected(0, 1);
  app.add_flag("--json", options.json);
  app.add_flag("--list-ports", listPorts);
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  auto* tick = app.add_option("--tick-ms", tickMs)->expected(0, 1);
  std::vector<std::string> mapPort, unmapPort;
  auto* mapOption = app.add_option("--map-port", mapPort)->expected(0, 2);
  auto* unmapOption = app.add_option("--unmap-port", unmapPort)->expected(0, 1);
  // Not in the usage text: only a gang's parent gives it to the processes it starts.
  app.add_flag("--gang-member", options.member);

  // CLI11 reads its arguments backwards from the end.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    error = e.what();
    return false;
  }
  if (!app.remaining().empty()) {
    error = "unknown argument '" + app.remaining().front() + "'";
    return false;
  }
  for (const CLI::Option* option : {port, simulateOption, image, chipMaskOption, report, tick}) {
    // A repeated option keeps a value per use, and an empty one where none was given.
    if (option == simulateOption) continue;  // its value is optional
    const std::size_t given = option->count();
    const std::size_t values = option->results().size();
    const bool missing = given > values || std::any_of(option->results().begin(), option->results().end(),
                                                       [](const std::string& v) { return v.empty(); });
    if (given > 0 && missing) {
      error = option->get_name() + " needs a value";
      return false;
    }
  }

  for (const std::string& name : options.ports) {
    if (!platform::ComPortNumber(name) && name[0] != '/') {
      error = "--port takes COM1 to COM256 or a device path, not '" + name + "'";
      return false;
    }
    if (std::count(options.ports.begin(), options.ports.end(), name) > 1) {
      error = "--port " + name + " is given more than once";
      return false;
    }
  }
  if (tick->count() > 0 && !ParseNumber(tickMs, 1, 10000, options.tickMs)) {
    error = "--tick-ms takes 1 to 10000, not '" + tickMs + "'";
    return false;
  }
  if (simulateOption->count() > 0) {
    options.simulate = 1;
    if (!simulate.empty() && !ParseNumber(simulate, 1, MaxSimulated, options.simulate)) {
      error = "--simulate takes 1 to " + std::to_string(MaxSimulated) + ", not '" + simulate + "'";
      return false;
    }
    if (!options.ports.empty()) {
      error = "--simulate updates simulated devices: it takes no --port";
      return false;
    }
  }
  if (chipMaskOption->count() > 0) {
    options.chipMask = update::ParseChipMask(chipMask);
    if (!options.chipMask) {
      error = "--chip-mask takes a number from 0 to 255, not '" + chipMask + "'";
      return false;
    }
    if (options.image.empty()) {
      error = "--chip-mask goes with --image (an Intel HEX file)";
      return false;
    }
  }
  if (options.json && !listPorts) {
    error = "--json goes with --list-ports";
    return false;
  }

  if (mapOption->count() > 0 || unmapOption->count() > 0) {
    if (!ParsePortMapping(app, mapOption, mapPort, unmapOption, unmapPort, options, error)) return false;
  }

  if (version) options.action = Options::Action::Version;
  if (listPorts) options.action = Options::Action::ListPorts;
  if (help) options.action = Options::Action::Help;
  return true;
}

}  // namespace kup::flash
