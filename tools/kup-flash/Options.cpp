/*
 * Reads the command line into Options, builds the usage text, and writes the arguments a gang's
 * parent hands to a member, all from one table of rows. ParseOptions declares each row to CLI11,
 * lets it split the arguments, then calls the row's apply for its uses in table order, so a later
 * row can overrule the action an earlier one chose. Checks that need more than one option come
 * last, once the values are in. MemberArguments walks the same table and collects what the forward
 * functions append.
 */
#include "Options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>

#include "SystemHelp.h"
#include "platform/PortNames.h"
#include "update/ChipMaskText.h"

namespace kup::flash {

namespace {

// The most simulated devices one command starts: each is a kup-sim and a kup-flash.
constexpr int MaxSimulated = 64;
// A station's name is a label on a dashboard, not a text.
constexpr std::size_t MaxStationName = 128;

// Takes the whole text or nothing: from_chars accepts no leading blank or plus sign, and end must
// reach the text's end, so "12x" is refused though 12 was read. Both bounds are allowed values:
// with low 1 and high 64, "64" passes and "65" does not. A number too big for an int comes back as
// an error in ec.
bool ParseNumber(const std::string& text, int low, int high, int& out) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return false;
  // Written only on success, so a refused text leaves the caller's default in out.
  out = value;
  return true;
}

// Every option once: what it takes, its lines in the usage text, where its value lands, and
// what a member of a gang is given of it. A new option is a new row.
struct OptionRow {
  // The checks below look options up by these names, and CLI11's get_option throws for a name it
  // does not know: after renaming a row, follow its name into CheckCombinations and
  // CheckPortMapping.
  const char* names = nullptr;  // as CLI11 takes them
  // Decides how ParseOptions declares the row, and whether a use without a value is refused there:
  // only Value insists on one. For the other three an empty use reaches apply, which must cope
  // with "".
  enum class Takes { Nothing, Value, OptionalValue, TwoValues } takes = Takes::Nothing;
  const char* usage = nullptr;  // its lines in the usage text; nullptr: not advertised
  // Stores one use of it (a value, or "" for a flag or an optional value left out); false
  // with a message in error.
  bool (*apply)(Options& options, const std::string& value, std::string& error) = nullptr;
  // Appends what a member is given of it; nullptr: nothing, it is the parent's alone. A value
  // goes as --name=value, so that one beginning with '-' stays a value.
  void (*forward)(const Options& options, const std::string& port, std::vector<std::string>& args) = nullptr;
  // Rows that leave it out get nullptr, and Usage() then adds nothing for them.
  const char* systemUsage = nullptr;  // lines after usage that the system's help file has
};

using Takes = OptionRow::Takes;

// In the order of the usage text; the member's arguments follow it too.
constexpr OptionRow Rows[] = {
    // Only a gang's parent gives it to the processes it starts.
    {"--gang-member", Takes::Nothing, nullptr,
     [](Options& o, const std::string&, std::string&) { return o.member = true; },
     [](const Options&, const std::string&, std::vector<std::string>& args) { args.emplace_back("--gang-member"); }},
    {"-p,--port", Takes::Value,
     "  -p, --port PORT   the port to update: COM1 to COM256 (default COM1).\n"
     "                    Given more than once, every port is updated at the same time, each\n"
     "                    by a process of its own that is handed the image checked; progress,\n"
     "                    log lines and errors go to standard error, each led by its port, and\n"
     "                    at the end a table on standard output gives every port's device,\n"
     "                    result, records acknowledged, seconds and, for a failure, why. Two\n"
     "                    names of one device are a usage error.\n",
     [](Options& o, const std::string& value, std::string&) {
       // Appended, so the ports keep the order of the command line, which decides whose failure
       // becomes the exit status.
       o.ports.push_back(value);
       return true;
     },
     [](const Options& o, const std::string& port, std::vector<std::string>& args) {
       // A member of a simulating gang gets a bare --simulate, which its own parse turns into 1,
       // whatever the parent's count was: with --simulate 3 each member still runs one device.
       // Otherwise it gets exactly the one port it is to update.
       args.push_back(o.simulate > 0 ? "--simulate" : "--port=" + port);
     },
     help::PortLines},
    {"--clear-internal", Takes::Nothing, "  --clear-internal  also erase the four internal memories (chips 4 to 7)\n",
     [](Options& o, const std::string&, std::string&) { return o.clearInternal = true; },
     [](const Options& o, const std::string&, std::vector<std::string>& args) {
       if (o.clearInternal) args.emplace_back("--clear-internal");
     }},
    // The image comes on the member's input, checked: it never goes by name.
    {"--image", Takes::Value,
     "  --image FILE      the image to load instead of the embedded one: a table as\n"
     "                    kup-mkimage writes it, or an Intel HEX file with --chip-mask.\n"
     "                    It is checked whole before any port is opened.\n",
     [](Options& o, const std::string& value, std::string&) {
       // Called once per use, so when --image is repeated the last one stays; the same holds for
       // the other rows that assign a single value.
       o.image = value;
       return true;
     },
     nullptr},
    {"--chip-mask", Takes::Value,
     "  --chip-mask MASK  with a HEX image: the chips to erase, bit n for chip n (1 to 7);\n"
     "                    decimal or 0x-hex, 0 to 255\n",
     [](Options& o, const std::string& value, std::string& error) {
       // An empty optional stands for a text that is no mask, which keeps a mask of 0 apart from a
       // failure.
       o.chipMask = update::ParseChipMask(value);
       if (!o.chipMask) error = "--chip-mask takes a number from 0 to 255, not '" + value + "'";
       return o.chipMask.has_value();
     },
     nullptr},
    // The parent checks it, before any member starts.
    {"--expect-sha256", Takes::Value,
     "  --expect-sha256 HEX\n"
     "                    refuse an image whose SHA-256 is not HEX (64 hex digits), the\n"
     "                    one the line was set up for: status 4, nothing sent\n",
     [](Options& o, const std::string& value, std::string& error) {
       // A SHA-256 digest is 32 bytes, and at two hex digits a byte that makes 64. The digits are
       // compared by range, so the locale has no say in what counts as one.
       const bool hex = value.size() == 64 && std::all_of(value.begin(), value.end(), [](char c) {
                          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                        });
       if (!hex) {
         error = "--expect-sha256 takes 64 hex digits, not '" + value + "'";
         return false;
       }
       o.expectSha256 = value;
       // Kept in lower case as Options promises, so that the same digest typed in either case
       // gives the same text: "9AF" is stored as "9af". Digits and lower-case letters pass through
       // unchanged.
       std::transform(o.expectSha256.begin(), o.expectSha256.end(), o.expectSha256.begin(),
                      [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
       return true;
     },
     nullptr},
    // The parent writes every port's line.
    {"--report", Takes::Value,
     "  --report FILE     after each port's update, append one line to FILE (JSON Lines,\n"
     "                    one write, so that processes sharing FILE never mix lines):\n"
     "                    schema (kup-flash/update/2), program (name, version), station,\n"
     "                    start (UTC), seconds, host, port, device, usb (vendorId,\n"
     "                    productId, manufacturer, product, serial; null where unknown),\n"
     "                    image (embedded, path, sha256, blockRecords, chipMask),\n"
     "                    chipsErased, recordsAcknowledged, exitStatus, result,\n"
     "                    reason (null for an update, else one of no-power-up, no-answer,\n"
     "                    wrong-answer, port-not-opened, io-error, image-damaged,\n"
     "                    not-verified, cancelled, ended-without-result, not-started),\n"
     "                    systemError (the system's text of the call that failed, or\n"
     "                    null), message. With several ports every port gets its line, also\n"
     "                    one that was not started or ended without a result. FILE is opened\n"
     "                    once, before the first update; it must not be the image or a port;\n"
     "                    a FIFO nobody reads is a failed write (5). Where FILE is where\n"
     "                    standard output or error goes, its lines go through that stream.\n"
     "                    Lines are written apart from the updates: a reader that stops holds\n"
     "                    none up; a report that cannot be written is said once, and at the\n"
     "                    end how many of its lines were lost.\n",
     [](Options& o, const std::string& value, std::string&) {
       o.report = value;
       return true;
     },
     nullptr, help::SchemaLines},
    {"--station-name", Takes::Value,
     "  --station-name NAME\n"
     "                    the report's station (default: this computer's name)\n",
     [](Options& o, const std::string& value, std::string& error) {
       // size() counts bytes, so a name with letters of several bytes in UTF-8 reaches the limit
       // with fewer than 128 letters. The cast matters where char is signed: without it every byte
       // from 0x80 up would be negative, count as below 0x20, and have such a name refused as a
       // control character.
       if (value.size() > MaxStationName || std::any_of(value.begin(), value.end(), [](char c) {
             return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
           })) {
         error =
             "--station-name takes up to " + std::to_string(MaxStationName) + " characters and no control character";
         return false;
       }
       o.stationName = value;
       return true;
     },
     nullptr},
    // A member updates one simulated device: --port's row gives it.
    {"--simulate", Takes::OptionalValue,
     "  --simulate [N]    update N simulated devices (kup-sim; default 1) instead of ports,\n"
     "                    more than one at the same time as with several ports\n",
     [](Options& o, const std::string& value, std::string& error) {
       // Set first, for a --simulate without a number. ParseNumber then overwrites it for "3" and
       // leaves it alone for "0" or "65", which are refused.
       o.simulate = 1;
       if (value.empty() || ParseNumber(value, 1, MaxSimulated, o.simulate)) return true;
       error = "--simulate takes 1 to " + std::to_string(MaxSimulated) + ", not '" + value + "'";
       return false;
     },
     nullptr, help::SimulateLines},
    {"--station", Takes::Nothing,
     "  --station         a production station: every port (or simulated device) is updated\n"
     "                    device after device until cancelled (Ctrl-C). Each run\n"
     "                    is the update above: break held, then the power-up of a new device.\n"
     "                    A device still powered after its update sends no new power-up, so\n"
     "                    it is never updated twice; power it off, connect the next one and\n"
     "                    power that. A wait that runs out starts again, saying so at most\n"
     "                    every 5 minutes. On a terminal a line per port (its state, last\n"
     "                    result and its time, good and failed counts) and a total; else a\n"
     "                    line per event, led by its time. --report gets a line per run,\n"
     "                    with its run number on its port (run). At the end a table of\n"
     "                    every run, then the shift's summary: devices, good, failed,\n"
     "                    yield, devices per hour and the failures by reason, also as one\n"
     "                    line of its own in --report (schema kup-flash/summary/1).\n"
     "                    Exit status: 130 when the cancel cut a run short, else 1 when a\n"
     "                    run failed, else 5 when a run's line could not be written, else 0.\n",
     [](Options& o, const std::string&, std::string&) { return o.station = true; },
     [](const Options& o, const std::string&, std::vector<std::string>& args) {
       if (o.station) args.emplace_back("--station");
     }},
    // A member always reports its progress: the parent shows it, or not.
    {"--quiet", Takes::Nothing, "  --quiet           no progress on standard error\n",
     [](Options& o, const std::string&, std::string&) { return o.quiet = true; }, nullptr},
    {"--list-ports", Takes::Nothing,
     "  --list-ports      list the serial devices present and their COMn names, and for\n"
     "                    COM1 to COM9 what they stand for and from where; on Windows with\n"
     "                    the names Windows shows and the USB adapter's ids and serial\n",
     [](Options& o, const std::string&, std::string&) {
       // The order on the command line plays no part in which action wins, since rows are applied
       // in table order. The --help row comes later and overrules this one, so --list-ports with
       // --help shows the help either way round.
       if (o.action != Options::Action::Help) o.action = Options::Action::ListPorts;
       return true;
     },
     nullptr},
    {"--json", Takes::Nothing,
     "  --json            with --list-ports: a JSON array on standard output, an object per\n"
     "                    port: device, comName (null for none), description, usb, mapping\n"
     "                    (device, source, from; null for none), console (what it is when it\n"
     "                    is the system's console or a login's terminal, never used; else null)\n",
     [](Options& o, const std::string&, std::string&) { return o.json = true; }, nullptr},
    // Both take their values as given here, none or too many included: CheckPortMapping
    // checks them once all are read.
    {"--map-port", Takes::TwoValues, help::MapPortUsage,
     [](Options& o, const std::string& value, std::string&) {
       // Runs once for each value, so "--map-port COM3 /dev/ttyUSB0" leaves two entries, the port
       // first. Without a value it runs once with "", which still sets the action and so brings
       // CheckPortMapping to report what is missing.
       o.action = Options::Action::MapPort;
       o.mappingArgs.push_back(value);
       return true;
     },
     nullptr},
    {"--unmap-port", Takes::OptionalValue, help::UnmapPortUsage,
     [](Options& o, const std::string& value, std::string&) {
       // Applied after --map-port's row, so with both given the action is UnmapPort, and
       // CheckPortMapping then refuses the pair because the other option was used too.
       o.action = Options::Action::UnmapPort;
       o.mappingArgs.push_back(value);
       return true;
     },
     nullptr},
    {"--tick-ms", Takes::Value, "  --tick-ms MS      length of one 200 ms timer tick (for tests)\n",
     [](Options& o, const std::string& value, std::string& error) {
       // The default tick length stays in tickMs unless the value is good, as ParseNumber writes
       // nothing on failure.
       if (ParseNumber(value, 1, 10000, o.tickMs)) return true;
       error = "--tick-ms takes 1 to 10000, not '" + value + "'";
       return false;
     },
     [](const Options& o, const std::string&, std::vector<std::string>& args) {
       // Sent whether or not the user gave --tick-ms, so a member's ticks are as long as the
       // parent's without relying on the default.
       args.push_back("--tick-ms=" + std::to_string(o.tickMs));
     }},
    {"-h,--help", Takes::Nothing, "  -h, --help        this text\n",
     [](Options& o, const std::string&, std::string&) {
       // Replaces any action set by the rows before it, MapPort and UnmapPort included, so
       // "--map-port --help" shows the help and CheckPortMapping is not run.
       o.action = Options::Action::Help;
       return true;
     },
     nullptr},
    {"--version", Takes::Nothing, "  --version         the program's name and version\n",
     [](Options& o, const std::string&, std::string&) {
       // Takes effect only while no other action was chosen: --help and --list-ports win over it,
       // and beside --map-port it is refused as another option.
       if (o.action == Options::Action::Update) o.action = Options::Action::Version;
       return true;
     },
     nullptr},
};

// Joins the rows' texts between a fixed head and tail. A row whose usage is nullptr must be
// skipped, not appended, because a std::string cannot be built from a null pointer.
std::string Usage() {
  std::string text =
      "Usage: kup-flash [--port PORT]... [--image FILE [--chip-mask MASK]] [OPTION]...\n"
      "  or:  kup-flash --simulate [N] [OPTION]...\n"
      "  or:  kup-flash --station [--port PORT]... | [--simulate [N]] [OPTION]...\n"
      "  or:  kup-flash --list-ports [--json] | --help | --version\n"
      "  or:  kup-flash --map-port COMn DEVICE | --unmap-port COMn\n"
      "\n"
      "Loads the firmware into KORVALD or BRANTEL devices over RS-232.\n"
      "Power the devices when asked to.\n"
      "\n";
  for (const OptionRow& row : Rows) {
    if (row.usage != nullptr) text += row.usage;
    if (row.systemUsage != nullptr) text += row.systemUsage;
  }
  // MapUsageError is wrapped in a std::string so that the + signs join text; two plain literals or
  // character pointers cannot be added.
  text +=
      "\n"
      "Exit status (with several ports: 0 when every one was updated, else the status of the\n"
      "first port, in the order given, that was not):\n"
      "    0  updated (with --simulate: and the simulated device agrees); also after\n"
      "       --help, --version, --list-ports, and --map-port or --unmap-port done\n"
      "    1  the device did not answer or answered wrong (with --simulate: or the simulated\n"
      "       device was not updated correctly)\n"
      "       (with --map-port or --unmap-port: the port map could not be written)\n"
      "       (and any error that stops kup-flash itself, said on standard error)\n"
      "    2  usage error" +
      std::string(help::MapUsageError) +
      "    3  the port could not be opened (or the simulator could not be started)\n"
      "    4  damaged data: the embedded firmware or the --image file failed its check,\n"
      "       or the --image file cannot be read; nothing was sent\n"
      "    5  updated, but the --report line could not be written (a failed update keeps\n"
      "       its own status)\n";
  return text + help::CancelLines;
}

// Builds the text at the first call and keeps it until the program ends, which the pointer in
// UsageText relies on.
const std::string& UsageString() {
  static const std::string text = Usage();
  return text;
}

// The checks between options, once each has its value.
bool CheckCombinations(const Options& options, const CLI::App& app, std::string& error) {
  // Asks whether the option was used at all, which the stored value cannot always tell: a
  // --chip-mask of 0 is given too.
  auto given = [&app](const char* name) { return app.get_option(name)->count() > 0; };
  if (given("--simulate") && !options.ports.empty()) {
    error = "--simulate updates simulated devices: it takes no --port";
    return false;
  }
  // An empty image can only mean that --image was not used, as ParseOptions has already refused an
  // empty value for it.
  if (given("--chip-mask") && options.image.empty()) {
    error = "--chip-mask goes with --image (an Intel HEX file)";
    return false;
  }
  if (options.json && !given("--list-ports")) {
    error = "--json goes with --list-ports";
    return false;
  }
  return true;
}

// --map-port COMn DEVICE or --unmap-port COMn, alone.
bool CheckPortMapping(const CLI::App& app, Options& options, std::string& error) {
  // Relies on the caller having seen MapPort or UnmapPort as the action: anything but MapPort is
  // treated as --unmap-port.
  const bool map = options.action == Options::Action::MapPort;
  const CLI::Option* given = app.get_option(map ? "--map-port" : "--unmap-port");
  // Goes through all options CLI11 knows, so a new row is refused beside a mapping without a
  // change here.
  for (const CLI::Option* other : app.get_options()) {
    if (other != given && other->count() > 0) {
      error = given->get_name() + " takes no other option";
      return false;
    }
  }
  // Moved out and cleared, as mappingArgs serves only while the options are read. What stays in
  // Options is mapPort and, for --map-port, mapDevice.
  const std::vector<std::string> values = std::move(options.mappingArgs);
  options.mappingArgs.clear();
  // The size is tested first, so front() is not called on an empty list. --map-port with only COM3
  // has one value instead of two and stops here; so does --unmap-port used twice, which collected
  // two instead of one.
  if (values.size() != (map ? 2U : 1U) || values.front().empty()) {
    error = map ? "--map-port needs a port and a device" : "--unmap-port needs a port";
    return false;
  }
  const std::optional<int> number = platform::ComPortNumber(values.front());
  if (!number) {
    error = given->get_name() + " takes COM1 to COM256, not '" + values.front() + "'";
    return false;
  }
  options.mapPort = *number;
  if (map) {
    options.mapDevice = values.back();
    // The map's reader trims blanks at a device's ends: written, it would name another path.
    const std::string& device = options.mapDevice;
    // The empty device is let past, because front() and back() need at least one character;
    // IsMapDevice below gets to judge it.
    if (!device.empty() && (device.front() == ' ' || device.back() == ' ')) {
      error =
          "--map-port takes the device's name without blanks at its start or end (a port map line does not "
          "keep them), not '" +
          device + "'";
      return false;
    }
    // Asked once and used for both the test and the wording, so the message describes the very
    // form that was demanded.
    const platform::MapDevices form = platform::NativeMapDevices();
    if (!platform::IsMapDevice(options.mapDevice, form)) {
      error = std::string("--map-port takes ") +
              (form == platform::MapDevices::ComPorts ? "a port of the system's, COM1 to COM256 or \\\\.\\COMn"
                                                      : "a full device path, such as /dev/serial/by-id/...") +
              ", not '" + options.mapDevice + "'";
      return false;
    }
  }
  return true;
}

}  // namespace

// Set while the program starts up, so a static initialiser in another source file must not count
// on it being there yet.
const char* const UsageText = UsageString().c_str();

// Expects options with their defaults: the rows add to it, and ports from an earlier parse would
// stay in the list. After false it may hold the values applied before the error, so use it only
// after true.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  CLI::App app;
  // CLI11 gives an app -h and --help by itself; the table has a row with the same names, and
  // adding it would throw if these were still taken.
  app.set_help_flag();  // our own text, not CLI11's
  app.allow_extras();   // reported below in our words
  // Our options are all --name; a value such as /dev/ttyUSB0 is no Windows-style /option.
  app.allow_windows_style_options(false);
  // Each use of each option, in the order given: a flag's as "".
  std::vector<std::vector<std::string>> values(std::size(Rows));
  // added[i], values[i] and Rows[i] belong together. CLI11 keeps a reference to values[i] and
  // fills it while parsing, so values has its full size before the first option is added and must
  // not grow afterwards.
  std::vector<CLI::Option*> added;
  for (std::size_t i = 0; i < std::size(Rows); ++i) {
    if (Rows[i].takes == Takes::Nothing) {
      added.push_back(app.add_flag(Rows[i].names));
    } else if (Rows[i].takes == Takes::TwoValues) {
      // How many it got is checked with the rest of it.
      added.push_back(app.add_option(Rows[i].names, values[i])->expected(0, 2));
    } else {
      // Options that take a value accept none at parse time, so that a missing one is
      // reported as such rather than as CLI11's own message.
      added.push_back(app.add_option(Rows[i].names, values[i])
                          ->expected(0, 1)
                          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));
    }
  }

  // CLI11 reads its arguments backwards from the end.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    error = e.what();
    return false;
  }
  // Because extras are allowed, parse() does not throw for them but leaves them here: a mistyped
  // "--prot" ends as "unknown argument '--prot'".
  if (!app.remaining().empty()) {
    error = "unknown argument '" + app.remaining().front() + "'";
    return false;
  }
  for (std::size_t i = 0; i < std::size(Rows); ++i) {
    // A repeated option keeps a value per use, and an empty one where none was given.
    if (Rows[i].takes != Takes::Value) continue;
    // With "--port --quiet", CLI11 takes --quiet as the next option and not as the port, so --port
    // is left without a value and is reported here. An explicit empty value, as in --image="", is
    // refused as well, which lets the later code read an empty image or report as not given.
    const std::size_t given = added[i]->count();
    const std::size_t uses = added[i]->results().size();
    const auto& results = added[i]->results();
    const bool missing =
        given > uses || std::any_of(results.begin(), results.end(), [](const std::string& v) { return v.empty(); });
    if (given > 0 && missing) {
      error = added[i]->get_name() + " needs a value";
      return false;
    }
  }
  for (std::size_t i = 0; i < std::size(Rows); ++i) {
    std::vector<std::string> uses = values[i];
    // Turns an option that was used without a value into one use of "", so that apply runs at all.
    // A flag's values[i] is never bound to CLI11 and stays empty, so a flag given twice is still
    // applied once.
    if (Rows[i].takes != Takes::Value && uses.empty() && added[i]->count() > 0) uses.emplace_back();
    for (const std::string& use : uses) {
      // The first refusal ends the parse with the message apply has set; the rows after it are not
      // applied.
      if (!Rows[i].apply(options, use, error)) return false;
    }
  }

  for (const std::string& name : options.ports) {
    // name has at least one character here, as an empty --port was refused above. Only the form is
    // checked: whether such a device exists shows when it is opened.
    if (!platform::ComPortNumber(name) && name[0] != '/') {
      error = "--port takes COM1 to COM256 or a device path, not '" + name + "'";
      return false;
    }
    // Compares the names as they were typed, so it finds the same text given twice.
    if (std::count(options.ports.begin(), options.ports.end(), name) > 1) {
      error = "--port " + name + " is given more than once";
      return false;
    }
  }
  // A mapping has its own rule, that nothing else may be given, and that covers the combinations
  // tested on the other path.
  if (options.action == Options::Action::MapPort || options.action == Options::Action::UnmapPort)
    return CheckPortMapping(app, options, error);
  return CheckCombinations(options, app, error);
}

// Follows the table's order. For port COM2 with --clear-internal and --tick-ms 50 the result is
// --gang-member, --port=COM2, --clear-internal, --tick-ms=50.
std::vector<std::string> MemberArguments(const Options& options, const std::string& port) {
  std::vector<std::string> args;
  for (const OptionRow& row : Rows) {
    if (row.forward != nullptr) row.forward(options, port, args);
  }
  return args;
}

}  // namespace kup::flash
