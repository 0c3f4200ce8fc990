/*
 * Reads the simulator's command line into an Options value and builds the help text, both from two
 * constant tables. Each row of the option table is registered with CLI11 together with a callback
 * that stores through the row's member pointer; --fault hands its text to ParseFault, which finds
 * the fault's row and lets it read its own value. Usage walks the same tables, so help and parsing
 * stay in step. A refusal leaves a callback as an exception and ends as the caller's error text
 * with no options returned.
 */
#include "tools/kup-sim/Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <limits>
#include <utility>

#include "tools/common/HelpLines.h"
#include "tools/common/InlineValues.h"

namespace kup::sim {

namespace {

// The whole text must be one number within min and max, both inclusive. from_chars stops at the
// first character it cannot use, so "12x" leaves ptr short of end and fails, as do a leading
// blank, a "+" and, in base 16, a "0x" prefix. The result goes to a local first: on failure value
// keeps what it held, which lets callers pass a field that already has its default.
bool ParseInt(const std::string& text, int min, int max, int& value, int base = 10) {
  int parsed = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, parsed, base);
  if (text.empty() || ec != std::errc() || ptr != end || parsed < min || parsed > max) return false;
  value = parsed;
  return true;
}

// One day, 86,400,000 ms, which fits a 32-bit int.
constexpr int MaxMs = 24 * 60 * 60 * 1000;
constexpr int MaxRecord = std::numeric_limits<int>::max();
constexpr int MaxRuns = 1000000;

// The byte wrong-id sends when it is given none.
constexpr int DefaultWrongId = 0x50;

// Every fault once: its spelling in the help, what the help says of it, and how its value is
// read. A new fault is a new row.
struct FaultRow {
  // The key ParseFault compares with the text before "=": it must match exactly, case included,
  // and be unique, since the first matching row wins.
  const char* name = nullptr;
  // Everything from "[" on counts as optional and is cut off in the list of faults, so a required
  // part must stay outside the brackets.
  const char* usage = nullptr;  // in the help and in the list of faults an unknown one gets
  const char* help = nullptr;   // "{}": hexDefault, in hex
  // Reads the value (hasValue: an "=" came with the name) into faults; false with the reason.
  bool (*apply)(const std::string& value, bool hasValue, Faults& faults, std::string& why) = nullptr;
  // -1 means there is no default to show; 0 would count as one and be printed as 00.
  int hexDefault = -1;
};

// The order here is the order in the help and in the list an unknown fault is answered with.
constexpr FaultRow FaultRows[] = {
    {"silent", "silent", "never power up (the host's close still ends a run)",
     [](const std::string&, bool hasValue, Faults& f, std::string& why) {
       // Tests for the "=" and not for a non-empty value, so "silent=" is refused too.
       if (hasValue) {
         why = "silent takes no value";
         return false;
       }
       f.silent = true;
       return true;
     }},
    {"garbage", "garbage=N", "N other bytes before 0x20",
     [](const std::string& value, bool, Faults& f, std::string& why) {
       // The rows that ignore hasValue rely on ParseInt refusing an empty text: plain "garbage"
       // and "garbage=" both end in the message below. Given twice, the later count replaces the
       // earlier one.
       if (ParseInt(value, 1, 1000000, f.garbage)) return true;
       why = "garbage=N wants a count from 1";
       return false;
     }},
    {"wrong-id", "wrong-id[=HH]", "another byte in place of 0x51 (default {})",
     [](const std::string& value, bool hasValue, Faults& f, std::string& why) {
       int id = DefaultWrongId;
       // Plain "wrong-id" skips the parse and keeps 0x50, while "wrong-id=" is parsed as an empty
       // text and refused. "wrong-id=51" parses well and is caught by the next branch, because
       // sending the right byte would be no fault.
       if (hasValue && !ParseInt(value, 0, 255, id, 16)) {
         why = "wrong-id=HH wants a byte in hex";
       } else if (id == 0x51) {
         why = "0x51 is the right identification byte";
       } else {
         f.wrongId = std::uint8_t(id);
         return true;
       }
       return false;
     },
     DefaultWrongId},
    {"nak-at", "nak-at=K", "answer record K with 0x4E (security record = 1)",
     [](const std::string& value, bool, Faults& f, std::string& why) {
       int k = 0;
       if (!ParseInt(value, 1, MaxRecord, k)) {
         why = "nak-at=K wants a record number from 1";
         return false;
       }
       // Adds to the records already named, so several nak-at faults work side by side, unlike
       // hangup-at or deaf-at, where the last one given counts.
       f.nakAt.insert(k);
       return true;
     }},
    {"delay-at", "delay-at=K:MS", "answer record K after MS milliseconds",
     [](const std::string& value, bool, Faults& f, std::string& why) {
       const auto colon = value.find(':');
       int k = 0;
       int ms = 0;
       // The test for a missing colon must come first: npos + 1 wraps to 0, and the second substr
       // would then take the whole value as the milliseconds. "3:500" gives k = 3 and ms = 500;
       // "3:5:0" splits at the first colon and fails on "5:0". Both halves go to locals, so a bad
       // second half changes nothing in the faults.
       if (colon == std::string::npos || !ParseInt(value.substr(0, colon), 1, MaxRecord, k) ||
           !ParseInt(value.substr(colon + 1), 0, MaxMs, ms)) {
         why = "delay-at=K:MS wants a record number from 1 and milliseconds";
         return false;
       }
       // Other records keep their delays; the same record named again takes the new one.
       f.delayAt[k] = ms;
       return true;
     }},
    {"hangup-at", "hangup-at=K", "the line goes away at record K",
     [](const std::string& value, bool, Faults& f, std::string& why) {
       if (ParseInt(value, 1, MaxRecord, f.hangupAt)) return true;
       why = "hangup-at=K wants a record number from 1";
       return false;
     }},
    {"deaf-at", "deaf-at=K",
     "from record K on, read nothing more from the\n"
     "line (on a pty the host's writes back up until\n"
     "they block) yet send 0x59 every 100 ms, as\n"
     "answers from before would come; the verdict\n"
     "is bad, the image is not all there",
     [](const std::string& value, bool, Faults& f, std::string& why) {
       if (ParseInt(value, 1, MaxRecord, f.deafAt)) return true;
       why = "deaf-at=K wants a record number from 1";
       return false;
     }},
    {"slow-erase", "slow-erase=MS", "answer every erase record MS later",
     [](const std::string& value, bool, Faults& f, std::string& why) {
       if (ParseInt(value, 0, MaxMs, f.slowEraseMs)) return true;
       why = "slow-erase=MS wants milliseconds";
       return false;
     }},
};

// The faults as an unknown one is told them: their usage without the optional parts.
std::string FaultList() {
  std::string list;
  for (const FaultRow& row : FaultRows) {
    const std::string usage = row.usage;
    // Without a "[" find returns npos and substr keeps the whole usage: "nak-at=K" stays as it is,
    // "wrong-id[=HH]" becomes "wrong-id".
    list += (list.empty() ? "" : ", ") + usage.substr(0, usage.find('['));
  }
  return list;
}

// Two upper-case digits for a value from 0 to 255: 0x50 gives "50". Higher bits are masked away.
std::string Hex(int value) {
  constexpr char Digits[] = "0123456789ABCDEF";
  return {Digits[(value >> 4) & 0xF], Digits[value & 0xF]};
}

}  // namespace

// Splits the text at its first "=" and leaves the value to the row's apply. Faults from earlier
// calls stay in place, so repeated calls add up; error is written only when false is returned.
bool ParseFault(const std::string& text, Faults& faults, std::string& error) {
  const auto eq = text.find('=');
  // With no "=" eq is npos, and substr then yields the whole text as the name.
  const std::string name = text.substr(0, eq);
  const bool hasValue = eq != std::string::npos;
  const std::string value = hasValue ? text.substr(eq + 1) : std::string();
  // name is a std::string, so == compares characters and not pointers.
  const FaultRow* row = std::find_if(std::begin(FaultRows), std::end(FaultRows),
                                     [&name](const FaultRow& each) { return name == each.name; });
  std::string why;
  // The end test guards the call through row in the next branch; both failures leave their reason
  // in why for the shared message below.
  if (row == std::end(FaultRows)) {
    why = "no such fault (" + FaultList() + ")";
  } else if (row->apply(value, hasValue, faults, why)) {
    return true;
  }
  error = "--fault " + text + ": " + why;
  return false;
}

namespace {

// A refusal from an option's callback, with the text the command line has always given.
struct Refusal {
  // Derived from nothing, so a handler for CLI::ParseError cannot take it and its text reaches the
  // user unchanged.
  std::string what;
};

// Every option once: its name, its line in the help, and where its value lands. A default
// the help shows is the one Options{} has, written there once. A new option is a new row.
struct OptionRow {
  // Decides which callback ParseOptions registers, and so which member pointer below must be set:
  // flag for Flag, path for Path, number for Number, none for Fault. A row whose pointer does not
  // match would use a null member pointer.
  enum class Takes { Flag, Path, Number, Fault };
  const char* name = nullptr;
  Takes takes = Takes::Flag;
  const char* value = nullptr;  // what the help calls its value; nullptr for a flag
  const char* help = nullptr;   // "{}": the default
  const char* alias = nullptr;  // a short name, not shown in the help
  // Pointers to members let a constant table name fields without an object: ParseOptions applies
  // them to the options being filled, Usage to a default Options.
  bool Options::*flag = nullptr;
  std::string Options::*path = nullptr;
  int Options::*number = nullptr;
  // Both ends are allowed, and only Number rows read them. A row that sets no min accepts 0.
  int min = 0;
  int max = 0;
};

using Takes = OptionRow::Takes;

// In the order of the help.
constexpr OptionRow Rows[] = {
    {.name = "--link",
     .takes = Takes::Path,
     .value = "PATH",
     .help = "also make PATH a symbolic link to the pseudo-terminal",
     .path = &Options::link},
    {.name = "--device",
     .takes = Takes::Path,
     .value = "TTY",
     .help = "run on a real serial port (9600 baud, 8N2) instead",
     .path = &Options::device},
    {.name = "--power-delay",
     .takes = Takes::Number,
     .value = "MS",
     .help = "send the power-up byte 0x20 this long after the host opened the\n"
             "pty (again after the host empties its input, if it did so\n"
             "after the power-up), or put a real port into break (default {})",
     .number = &Options::powerDelayMs,
     .max = MaxMs},
    {.name = "--id-delay",
     .takes = Takes::Number,
     .value = "MS",
     .help = "identification byte 0x51 this long after 0x20 (default {})",
     .number = &Options::idDelayMs,
     .max = MaxMs},
    {.name = "--dump",
     .takes = Takes::Path,
     .value = "FILE",
     .help = "write the 7 x 64 KiB of flash to FILE when the line closes",
     .path = &Options::dump},
    {.name = "--expect-image",
     .takes = Takes::Path,
     .value = "IMAGE",
     .help = "judge the flash against this image table at the end",
     .path = &Options::expectImage},
    {.name = "--runs",
     .takes = Takes::Number,
     .value = "N",
     .help = "serve N runs (default {}); a run ends when the host closes the\n"
             "port after power-up",
     .number = &Options::runs,
     .min = 1,
     .max = MaxRuns},
    {.name = "--next-device-ms",
     .takes = Takes::Number,
     .value = "MS",
     .help = "play a station: each run is a device of its own, and the next\n"
             "one is connected and powered MS after the last one's run ended\n"
             "(never earlier than --power-delay after the host's open or\n"
             "break); after the N devices of --runs the line stays, with no\n"
             "device, until kup-sim is stopped",
     .number = &Options::nextDeviceMs,
     .min = 1,
     .max = MaxMs},
    {.name = "--baud",
     .takes = Takes::Number,
     .value = "N",
     .help = "pace both directions at the line time of N baud",
     .number = &Options::baud,
     .min = 50,
     .max = 4000000},
    // Its values are the fault rows, listed below it.
    {.name = "--fault", .takes = Takes::Fault, .value = "FAULT", .help = "misbehave; may be given several times:"},
    {.name = "--fault-runs",
     .takes = Takes::Number,
     .value = "N",
     .help = "the faults apply to the first N runs only (default: every run);\n"
             "the runs after them meet a sound device",
     .number = &Options::faultRuns,
     .min = 1,
     .max = MaxRuns},
    {.name = "--faults-from",
     .takes = Takes::Number,
     .value = "K",
     .help = "the faults begin with run K (default {}): the runs before it meet\n"
             "a sound device; with --fault-runs N, runs K to K+N-1 are faulty",
     .number = &Options::faultsFrom,
     .min = 1,
     .max = MaxRuns},
    {.name = "--verbose",
     .takes = Takes::Flag,
     .value = nullptr,
     .help = "tell each step on standard error",
     .alias = "-v",
     .flag = &Options::verbose},
    {.name = "--timing",
     .takes = Takes::Flag,
     .value = nullptr,
     .help = "at the end of each run, tell how fast the host came back after\n"
             "each answer (median, 99th percentile, maximum)",
     .flag = &Options::timing},
    {.name = "--help",
     .takes = Takes::Flag,
     .value = nullptr,
     .help = "show this text",
     .alias = "-h",
     .flag = &Options::help},
    {.name = "--version",
     .takes = Takes::Flag,
     .value = nullptr,
     .help = "show kup-sim's version",
     .flag = &Options::version},
};

// Where an option's help begins, and a fault's.
constexpr std::size_t HelpColumn = 24;
// Two columns further in than HelpColumn, which sets the faults off below the help of --fault.
constexpr std::size_t FaultIndent = 26;
constexpr std::size_t FaultHelpColumn = 42;

std::string Usage() {
  std::string text =
      "Usage: kup-sim [OPTION]...\n"
      "The resident loader of a KORVALD / BRANTEL device, on a pseudo-terminal or a serial port.\n"
      "Prints the port's path on its first line of output, serves the updater's runs and ends\n"
      "with a verdict: exit status 0 only for a complete and correct update.\n"
      "\n";
  // Never parsed into: it only supplies the defaults the help shows.
  const Options defaults;
  for (const OptionRow& row : Rows) {
    const std::string usage = std::string(row.name) + (row.value ? std::string(" ") + row.value : "");
    // Depends on the number pointer alone, so flags, paths and --fault pass an empty default.
    const std::string shown = row.number ? std::to_string(defaults.*row.number) : std::string();
    text += tools::HelpLines(usage, tools::WithDefault(row.help, shown), 2, HelpColumn);
    if (row.takes != Takes::Fault) continue;
    for (const FaultRow& fault : FaultRows) {
      const std::string faultDefault = fault.hexDefault >= 0 ? Hex(fault.hexDefault) : std::string();
      text += tools::HelpLines(fault.usage, tools::WithDefault(fault.help, faultDefault), FaultIndent, FaultHelpColumn);
    }
  }
  text += "\nExit status: 0 verdict good, 1 verdict bad, 2 bad arguments or no line.\n";
  return text;
}

// The static string is built on the first call and keeps its buffer, which UsageText points into;
// a temporary would leave that pointer dangling.
const std::string& UsageString() {
  static const std::string text = Usage();
  return text;
}

}  // namespace

// Set while the program's static objects are initialised, so a static initialiser in another
// source file must not count on it.
const char* const UsageText = UsageString().c_str();

// Returns nothing and sets error at the first refusal. --help and --version are only recorded, so
// a bad argument beside them is still refused and acting on them is left to the caller.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  CLI::App app("kup-sim", "kup-sim");
  app.allow_windows_style_options(false);  // "/x" is a path, on Windows too
  app.set_help_flag();                     // --help prints UsageText, as it always did
  app.allow_extras();                      // reported below in our words
  std::vector<const char*> flags;
  std::vector<const char*> valueOptions;
  // Callbacks run as each option is met, so the first bad argument is the one reported.
  for (const OptionRow& row : Rows) {
    const std::string name = row.name;
    CLI::Option* added = nullptr;
    switch (row.takes) {
      case Takes::Flag:
        // CLI11 takes several names separated by commas, here "-v,--verbose". The callbacks may
        // hold row by reference because Rows is static.
        added = app.add_flag_callback(row.alias ? std::string(row.alias) + "," + name : name,
                                      [&options, &row] { options.*row.flag = true; });
        break;
      case Takes::Path:
        // name is captured by copy: it dies with this turn of the loop, and the callback runs
        // later, inside parse.
        added = app.add_option_function<std::string>(name, [&options, &row, name](const std::string& text) {
          // An empty path stands for "not given", as the check of --device against --link below
          // shows, so it cannot be accepted as a value.
          if (text.empty()) throw Refusal{name + " wants a non-empty path"};
          options.*row.path = text;
        });
        break;
      case Takes::Number:
        added = app.add_option_function<std::string>(name, [&options, &row, name](const std::string& text) {
          // Stores straight into the option on success. "--runs 0" is refused with "--runs 0: not
          // a number from 1 to 1000000".
          if (ParseInt(text, row.min, row.max, options.*row.number)) return;
          std::string refusal = name;
          refusal += ' ';
          refusal += text;
          refusal += ": not a number from ";
          refusal += std::to_string(row.min);
          refusal += " to ";
          refusal += std::to_string(row.max);
          throw Refusal{refusal};
        });
        break;
      case Takes::Fault:
        added = app.add_option_function<std::string>(name, [&options](const std::string& text) {
          std::string why;
          if (!ParseFault(text, options.faults, why)) throw Refusal{why};
        });
        break;
    }
    // Handling each occurrence by itself also lets an option be repeated: faults add up, while a
    // second --runs replaces the first.
    added->trigger_on_parse();
    (row.takes == Takes::Flag ? flags : valueOptions).push_back(row.name);
  }

  std::vector<std::string> reversed;
  try {
    std::string refusal;
    auto settled = tools::SettleInlineValues(args, flags, valueOptions, refusal);
    // Thrown inside the try so that it leaves by the same handler as the callbacks' refusals.
    if (!settled) throw Refusal{refusal};
    reversed = std::move(*settled);
    std::reverse(reversed.begin(), reversed.end());  // CLI11 takes them from the back
    app.parse(reversed);
  } catch (const Refusal& refusal) {
    error = refusal.what;
    return std::nullopt;
  } catch (const CLI::ArgumentMismatch&) {
    // Only the last argument can run out of values.
    error = args.back().substr(0, args.back().find('=')) + " wants a value";
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    error = e.what();
    return std::nullopt;
  }
  // Only the first leftover is named. A stray word without a dash ends up here as well, since no
  // positional argument is registered.
  if (const auto unknown = app.remaining(); !unknown.empty()) {
    error = "unknown argument " + unknown.front();
    return std::nullopt;
  }
  // Checked after the whole line is parsed, so the order of the two options does not matter.
  if (!options.device.empty() && !options.link.empty()) {
    error = "--link is for the pseudo-terminal; with --device the port has its own name";
    return std::nullopt;
  }
  return options;
}

}  // namespace kup::sim
