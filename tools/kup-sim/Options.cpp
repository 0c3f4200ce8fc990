#include "tools/kup-sim/Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "tools/common/InlineValues.h"

namespace kup::sim {

const char* const UsageText =
    "Usage: kup-sim [OPTION]...\n"
    "The resident loader of a KORVALD / BRANTEL device, on a pseudo-terminal or a serial port.\n"
    "Prints the port's path on its first line of output, serves the updater's runs and ends\n"
    "with a verdict: exit status 0 only for a complete and correct update.\n"
    "\n"
    "  --link PATH           also make PATH a symbolic link to the pseudo-terminal\n"
    "  --device TTY          run on a real serial port (9600 baud, 8N2) instead\n"
    "  --power-delay MS      send the power-up byte 0x20 this long after the host opened the\n"
    "                        pty (again after the host empties its input, if it did so\n"
    "                        after the power-up), or put a real port into break (default 300)\n"
    "  --id-delay MS         identification byte 0x51 this long after 0x20 (default 20)\n"
    "  --dump FILE           write the 7 x 64 KiB of flash to FILE when the line closes\n"
    "  --expect-image IMAGE  judge the flash against this image table at the end\n"
    "  --runs N              serve N runs (default 1); a run ends when the host closes the\n"
    "                        port after power-up\n"
    "  --next-device-ms MS   play a station: each run is a device of its own, and the next\n"
    "                        one is connected and powered MS after the last one's run ended\n"
    "                        (never earlier than --power-delay after the host's open or\n"
    "                        break); after the N devices of --runs the line stays, with no\n"
    "                        device, until kup-sim is stopped\n"
    "  --baud N              pace both directions at the line time of N baud\n"
    "  --fault FAULT         misbehave; may be given several times:\n"
    "                          silent          never power up (the host's close still ends a run)\n"
    "                          garbage=N       N other bytes before 0x20\n"
    "                          wrong-id[=HH]   another byte in place of 0x51 (default 50)\n"
    "                          nak-at=K        answer record K with 0x4E (security record = 1)\n"
    "                          delay-at=K:MS   answer record K after MS milliseconds\n"
    "                          hangup-at=K     the line goes away at record K\n"
    "                          deaf-at=K       from record K on, read nothing more from the\n"
    "                                          line (on a pty the host's writes back up until\n"
    "                                          they block) yet send 0x59 every 100 ms, as\n"
    "                                          answers from before would come; the verdict\n"
    "                                          is bad, the image is not all there\n"
    "                          slow-erase=MS   answer every erase record MS later\n"
    "  --fault-runs N        the faults apply to the first N runs only (default: every run);\n"
    "                        the runs after them meet a sound device\n"
    "  --faults-from K       the faults begin with run K (default 1): the runs before it meet\n"
    "                        a sound device; with --fault-runs N, runs K to K+N-1 are faulty\n"
    "  --verbose             tell each step on standard error\n"
    "  --timing              at the end of each run, tell how fast the host came back after\n"
    "                        each answer (median, 99th percentile, maximum)\n"
    "  --help                show this text\n"
    "  --version             show kup-sim's version\n"
    "\n"
    "Exit status: 0 verdict good, 1 verdict bad, 2 bad arguments or no line.\n";

namespace {

bool ParseInt(const std::string& text, int min, int max, int& value, int base = 10) {
  int parsed = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, parsed, base);
  if (text.empty() || ec != std::errc() || ptr != end || parsed < min || parsed > max) return false;
  value = parsed;
  return true;
}

constexpr int MaxMs = 24 * 60 * 60 * 1000;
constexpr int MaxRecord = std::numeric_limits<int>::max();
constexpr int MaxRuns = 1000000;

}  // namespace

bool ParseFault(const std::string& text, Faults& faults, std::string& error) {
  const auto eq = text.find('=');
  const std::string name = text.substr(0, eq);
  const bool hasValue = eq != std::string::npos;
  const std::string value = hasValue ? text.substr(eq + 1) : std::string();
  auto bad = [&](const char* expected) {
    error = "--fault " + text + ": " + expected;
    return false;
  };

  if (name == "silent") {
    if (hasValue) return bad("silent takes no value");
    faults.silent = true;
  } else if (name == "garbage") {
    if (!ParseInt(value, 1, 1000000, faults.garbage)) return bad("garbage=N wants a count from 1");
  } else if (name == "wrong-id") {
    int id = 0x50;
    if (hasValue && !ParseInt(value, 0, 255, id, 16)) return bad("wrong-id=HH wants a byte in hex");
    if (id == 0x51) return bad("0x51 is the right identification byte");
    faults.wrongId = std::uint8_t(id);
  } else if (name == "nak-at") {
    int k = 0;
    if (!ParseInt(value, 1, MaxRecord, k)) return bad("nak-at=K wants a record number from 1");
    faults.nakAt.insert(k);
  } else if (name == "delay-at") {
    const auto colon = value.find(':');
    int k = 0;
    int ms = 0;
    if (colon == std::string::npos || !ParseInt(value.substr(0, colon), 1, MaxRecord, k) ||
        !ParseInt(value.substr(colon + 1), 0, MaxMs, ms)) {
      return bad("delay-at=K:MS wants a record number from 1 and milliseconds");
    }
    faults.delayAt[k] = ms;
  } else if (name == "hangup-at") {
    if (!ParseInt(value, 1, MaxRecord, faults.hangupAt)) return bad("hangup-at=K wants a record number from 1");
  } else if (name == "deaf-at") {
    if (!ParseInt(value, 1, MaxRecord, faults.deafAt)) return bad("deaf-at=K wants a record number from 1");
  } else if (name == "slow-erase") {
    if (!ParseInt(value, 0, MaxMs, faults.slowEraseMs)) return bad("slow-erase=MS wants milliseconds");
  } else {
    return bad(
        "no such fault (silent, garbage=N, wrong-id, nak-at=K, delay-at=K:MS, hangup-at=K, deaf-at=K, slow-erase=MS)");
  }
  return true;
}

namespace {

// A refusal from an option's callback, with the text the command line has always given.
struct Refusal {
  std::string what;
};

constexpr const char* Flags[] = {"--help", "--version", "--verbose", "--timing"};
constexpr const char* ValueOptions[] = {"--link",        "--device",     "--dump",        "--expect-image",
                                        "--power-delay", "--id-delay",   "--runs",        "--baud",
                                        "--fault",       "--fault-runs", "--faults-from", "--next-device-ms"};

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  CLI::App app("kup-sim", "kup-sim");
  app.allow_windows_style_options(false);  // "/x" is a path, on Windows too
  app.set_help_flag();                     // --help prints UsageText, as it always did
  app.allow_extras();                      // reported below in our words
  // Callbacks run as each option is met, so the first bad argument is the one reported.
  auto path = [&](const char* name, std::string& target) {
    app.add_option_function<std::string>(name,
                                         [name, &target](const std::string& text) {
                                           if (text.empty())
                                             throw Refusal{std::string(name) + " wants a non-empty path"};
                                           target = text;
                                         })
        ->trigger_on_parse();
  };
  auto number = [&](const char* name, int min, int max, int& target) {
    app.add_option_function<std::string>(name,
                                         [=, &target](const std::string& text) {
                                           if (!ParseInt(text, min, max, target))
                                             throw Refusal{std::string(name) + " " + text + ": not a number from " +
                                                           std::to_string(min) + " to " + std::to_string(max)};
                                         })
        ->trigger_on_parse();
  };
  auto flag = [&](const char* names, bool& target) {
    app.add_flag_callback(names, [&target] { target = true; })->trigger_on_parse();
  };

  flag("-h,--help", options.help);
  flag("--version", options.version);
  flag("-v,--verbose", options.verbose);
  flag("--timing", options.timing);
  path("--link", options.link);
  path("--device", options.device);
  path("--dump", options.dump);
  path("--expect-image", options.expectImage);
  number("--power-delay", 0, MaxMs, options.powerDelayMs);
  number("--id-delay", 0, MaxMs, options.idDelayMs);
  number("--runs", 1, MaxRuns, options.runs);
  number("--baud", 50, 4000000, options.baud);
  number("--fault-runs", 1, MaxRuns, options.faultRuns);
  number("--faults-from", 1, MaxRuns, options.faultsFrom);
  number("--next-device-ms", 1, MaxMs, options.nextDeviceMs);
  app.add_option_function<std::string>("--fault",
                                       [&options](const std::string& text) {
                                         std::string why;
                                         if (!ParseFault(text, options.faults, why)) throw Refusal{why};
                                       })
      ->trigger_on_parse();

  std::vector<std::string> reversed;
  try {
    std::string refusal;
    auto settled = tools::SettleInlineValues(args, Flags, ValueOptions, refusal);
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
  if (const auto unknown = app.remaining(); !unknown.empty()) {
    error = "unknown argument " + unknown.front();
    return std::nullopt;
  }
  if (!options.device.empty() && !options.link.empty()) {
    error = "--link is for the pseudo-terminal; with --device the port has its own name";
    return std::nullopt;
  }
  return options;
}

}  // namespace kup::sim
